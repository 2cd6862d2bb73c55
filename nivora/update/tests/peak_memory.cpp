#include "peak_memory.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

// Each block carries its size in front, so the delete operators that are not told
// the size can still count it.
constexpr std::size_t HEADER = alignof(std::max_align_t);

std::atomic<std::size_t> held{0};
std::atomic<std::size_t> highest{0};

void* counted_alloc(std::size_t size) {
  auto* block = static_cast<unsigned char*>(std::malloc(size + HEADER));
  if (!block) throw std::bad_alloc();
  *reinterpret_cast<std::size_t*>(block) = size;
  const std::size_t now = held.fetch_add(size) + size;
  for (std::size_t seen = highest.load(); now > seen && !highest.compare_exchange_weak(seen, now);) {
  }
  return block + HEADER;
}

void counted_free(void* pointer) noexcept {
  if (!pointer) return;
  auto* block = static_cast<unsigned char*>(pointer) - HEADER;
  held.fetch_sub(*reinterpret_cast<std::size_t*>(block));
  std::free(block);
}

}  // namespace

void* operator new(std::size_t size) { return counted_alloc(size); }
void* operator new[](std::size_t size) { return counted_alloc(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  try {
    return counted_alloc(size);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept { return operator new(size, tag); }
void operator delete(void* pointer) noexcept { counted_free(pointer); }
void operator delete[](void* pointer) noexcept { counted_free(pointer); }
void operator delete(void* pointer, std::size_t) noexcept { counted_free(pointer); }
void operator delete[](void* pointer, std::size_t) noexcept { counted_free(pointer); }
void operator delete(void* pointer, const std::nothrow_t&) noexcept { counted_free(pointer); }
void operator delete[](void* pointer, const std::nothrow_t&) noexcept { counted_free(pointer); }

namespace nivora::update::testing {

PeakMemory::PeakMemory() : start_(held.load()) { highest.store(start_); }

std::size_t PeakMemory::peak_bytes() const { return highest.load() - start_; }

bool peak_memory_works() {
  const PeakMemory scope;
  auto* probe = new char[1000];
  delete[] probe;
  return scope.peak_bytes() >= 1000;
}

}  // namespace nivora::update::testing
