// Counts heap allocations made by this test executable while a scope is open.
// Linking allocation_counter.cpp replaces the global operator new/delete.
#pragma once

namespace nivora::testing {

class CountAllocations {
public:
  CountAllocations();
  ~CountAllocations();
  CountAllocations(const CountAllocations&) = delete;
  CountAllocations& operator=(const CountAllocations&) = delete;
  long count() const;
};

// True when the replacement operator new is the one in use (a probe allocation is counted).
bool allocation_counting_works();

}  // namespace nivora::testing
