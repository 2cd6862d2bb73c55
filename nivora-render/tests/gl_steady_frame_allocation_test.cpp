// The OpenGL backend's share of a steady frame: no heap allocation either.
#include <gtest/gtest.h>

#include "allocation_counter.h"
#include "gl_fixture.h"

namespace nivora::render {
namespace {

constexpr int STEADY_FRAMES = 300;

using GlSteadyFrames = GlTarget;

TEST_F(GlSteadyFrames, AllocateNothing) {
  FrameOutput frost = blank_frame();
  frost.pass = PASS_FROST;
  frost.params[1] = 16.0f;  // cell size
  frost.grid_cols = 16;
  frost.grid_rows = 16;
  frost.grid.assign(256, 200);
  frost.instances.assign(300, make_instance(shape::FLAKE, {100.0f, 100.0f}, 8.0f));
  const FrameOutput frames[] = {frost, FrameOutput{}};
  // Each frame is rendered once first, so only the later renders are counted, alternating between
  // frost with 300 flakes and an empty frame.
  for (const FrameOutput& frame : frames) render(frame);
  // Without a working counter, a count of zero would prove nothing.
  ASSERT_TRUE(testing::allocation_counting_works());
  long allocations = 0;
  {
    testing::CountAllocations count;
    for (int i = 0; i < STEADY_FRAMES; ++i) render(frames[i % 2]);
    // The count is read inside the scope, while the counter is still counting.
    allocations = count.count();
  }
  EXPECT_EQ(allocations, 0);
}

}  // namespace
}  // namespace nivora::render
