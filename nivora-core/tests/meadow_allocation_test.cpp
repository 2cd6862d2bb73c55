// Steady dandelion frames must not touch the heap.
#include <gtest/gtest.h>

#include "allocation_counter.h"
#include "meadow_test_support.h"
#include "nivora/core/geom.h"
#include "nivora/core/stepping.h"

namespace nivora {
namespace {

using namespace meadow_test;

TEST(MeadowAllocation, SteadyFramesAllocateNothing) {
  Scene scene = desktop(1280, 720);
  show_dock(scene, {400, 672, 480, 48});
  show_windows(scene, {{100, 120, 420, 300, 1}, {600, 200, 500, 320, 2}, {300, 450, 300, 150, 3}});
  auto effect = make_dandelions(scene, 11, 1.0f);
  FrameOutput out;
  out.instances.reserve(2048);  // the layer's frame output has grown to its size by now
  StepClock clock;
  // Five minutes: a grown meadow, a lamb, seed balls.
  for (int frame = 0; frame < seconds(300); ++frame) advance_frame(*effect, scene, out, clock, STEP_SECONDS);

  effect->special();
  ASSERT_TRUE(testing::allocation_counting_works());
  std::vector<SceneWindow> windows = scene.windows;
  long allocations = 0;
  for (int frame = 0; frame < 300; ++frame) {
    // The cursor sweeps the meadow and a window is dragged now and then; the scene
    // update is the application's work, so only the effect's frame is counted.
    place_cursor(scene, {200.0f + 3.0f * static_cast<float>(frame), 700.0f}, {1500.0f, 0.0f});
    if (frame % 50 == 25) {
      windows[1].x += 30.0f;
      update_scene(scene, windows, scene.dock_present, scene.dock);
    }
    testing::CountAllocations count;
    advance_frame(*effect, scene, out, clock, STEP_SECONDS);
    allocations += count.count();
  }
  EXPECT_EQ(allocations, 0);
  EXPECT_GT(out.instances.size(), 100u);
  EXPECT_TRUE(effect->meadow().butterfly.has_value());
}

}  // namespace
}  // namespace nivora
