// A layer draws 30 frames a second for hours: once its buffers have grown and
// its pipelines are compiled, a frame must not touch the heap.
#include <gtest/gtest.h>

#include "allocation_counter.h"
#include "recording_fixture.h"

namespace nivora::render {
namespace {

constexpr int STEADY_FRAMES = 300;

// Instances of every shape in many runs, a grid and a full-screen pass: every
// upload and draw a frame can make.
FrameOutput busy_frame(std::uint8_t pass) {
  FrameOutput frame = frame_with_grid(80, 45, 80 * 45);
  frame.pass = pass;
  frame.instances.resize(600);
  for (std::size_t i = 0; i < frame.instances.size(); ++i) {
    frame.instances[i].shape = static_cast<std::uint32_t>((i / 7) % (shape::COUNT + 1));
  }
  frame.occluders.resize(40);
  frame.rects.resize(3);
  return frame;
}

using RecordingSteadyFrames = RecordingRenderer;

TEST_F(RecordingSteadyFrames, AllocateNothing) {
  journal->recording = false;  // the journal's own lines would be the only allocations
  const FrameOutput frames[] = {busy_frame(PASS_FROST), busy_frame(PASS_MIST), FrameOutput{}};
  for (const FrameOutput& frame : frames) render(frame);  // growth and first compilations
  ASSERT_TRUE(testing::allocation_counting_works());
  long allocations = 0;
  {
    testing::CountAllocations count;
    for (int i = 0; i < STEADY_FRAMES; ++i) render(frames[i % 3]);
    allocations = count.count();
  }
  EXPECT_EQ(allocations, 0);
}

}  // namespace
}  // namespace nivora::render
