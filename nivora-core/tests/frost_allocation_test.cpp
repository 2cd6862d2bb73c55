// Steady frames must not touch the heap: every operator new in this test
// executable is counted while a window of frames runs.
#include <gtest/gtest.h>

#include "allocation_counter.h"
#include "frost_test_support.h"
#include "nivora/core/stepping.h"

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
  ASSERT_TRUE(testing::allocation_counting_works());

  long allocations = 0;
  {
    testing::CountAllocations count;
    for (int frame = 0; frame < 300; ++frame) advance_frame(*frost, scene, out, clock, STEP_SECONDS);
    allocations = count.count();
  }
  EXPECT_EQ(allocations, 0);
  EXPECT_GT(out.instances.size(), 100u);
  EXPECT_FALSE(frost->icicles().all().empty());
}

}  // namespace
}  // namespace nivora
