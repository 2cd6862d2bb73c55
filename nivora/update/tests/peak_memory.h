// Measures the most heap memory this test executable held at once while a scope
// is open. Linking peak_memory.cpp replaces the global operator new/delete.
#pragma once

#include <cstddef>

namespace nivora::update::testing {

class PeakMemory {
public:
  PeakMemory();
  PeakMemory(const PeakMemory&) = delete;
  PeakMemory& operator=(const PeakMemory&) = delete;
  // The highest number of bytes held above what was held when the scope opened.
  std::size_t peak_bytes() const;

private:
  std::size_t start_;
};

// True when the replacement operator new is the one in use.
bool peak_memory_works();

}  // namespace nivora::update::testing
