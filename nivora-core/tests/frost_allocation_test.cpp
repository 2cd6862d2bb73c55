// Steady frames must not touch the heap: every operator new in this test
// executable is counted while a window of frames runs.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "frost_test_support.h"
#include "nivora/core/stepping.h"

namespace {
std::atomic<bool> counting{false};
std::atomic<long> allocations{0};

void* counted_alloc(std::size_t n) {
  if (counting.load(std::memory_order_relaxed)) allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(n == 0 ? 1 : n)) return p;
  throw std::bad_alloc();
}
}  // namespace

void* operator new(std::size_t n) { return counted_alloc(n); }
void* operator new[](std::size_t n) { return counted_alloc(n); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

namespace nivora {
namespace {

using namespace frost_test;

TEST(FrostAllocation, SteadyFramesAllocateNothing) {
  Scene scene = desktop(1280, 720);
  show_dock(scene, {400, 680, 480, 40});
  show_windows(scene, {{100, 120, 420, 300, 1}, {600, 200, 500, 320, 2}, {300, 450, 300, 150, 3}});
  auto frost = make_frost(scene, 11, {}, 1.0f);
  FrameOutput out;
  // The frame output belongs to the layer; give it room once like a long-running layer has.
  out.instances.reserve(8192);
  StepClock clock;
  for (int frame = 0; frame < 600; ++frame) advance_frame(*frost, scene, out, clock, STEP_SECONDS);

  // Exercise the plow, drops and brushing inside the counted window as well.
  frost->special();
  place_cursor(scene, {310, 425}, {40, 0});
  // The counter must see this executable's allocations, or the check below proves nothing.
  counting = true;
  int* volatile probe = new int(1);
  delete probe;
  counting = false;
  ASSERT_EQ(allocations.load(), 1);

  allocations = 0;
  counting = true;
  for (int frame = 0; frame < 300; ++frame) advance_frame(*frost, scene, out, clock, STEP_SECONDS);
  counting = false;
  EXPECT_EQ(allocations.load(), 0);
  EXPECT_GT(out.instances.size(), 100u);
  EXPECT_FALSE(frost->icicles().all().empty());
}

}  // namespace
}  // namespace nivora
