#include <gtest/gtest.h>

#include "nivora/app/power.h"

namespace nivora::app {
namespace {

using std::chrono::nanoseconds;

TEST(PowerPolicy, FollowsBatterySaverLockAndPause) {
  struct Case {
    PowerState power;
    bool paused;
    Policy expected;
  };
  const Case cases[] = {
      {{}, false, {true, 30, 1.0f}},
      {{true, false, false, false}, false, {true, 15, 0.5f}},
      {{false, true, false, false}, false, {true, 15, 0.5f}},
      {{false, false, true, false}, false, {false, 30, 1.0f}},
      {{false, false, false, true}, false, {false, 30, 1.0f}},
      {{true, false, false, false}, true, {false, 15, 0.5f}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(compute_policy(c.power, c.paused), c.expected) << describe(c.power) << " paused " << c.paused;
  }
}

TEST(PowerPolicy, DescribesRecordsWithTheirFieldsInOrder) {
  EXPECT_EQ(describe(PowerState{true, false, false, false}),
            "PowerState { on_battery: true, low_power_mode: false, session_locked: false, display_asleep: false }");
  EXPECT_EQ(describe(Policy{true, 15, 0.5f}), "Policy { running: true, fps: 15, intensity_scale: 0.5 }");
  EXPECT_EQ(describe(Policy{false, 30, 1.0f}), "Policy { running: false, fps: 30, intensity_scale: 1.0 }");
}

TEST(Pacing, PeriodIsTheSinglePrecisionFrameTime) {
  EXPECT_EQ(std::chrono::duration_cast<nanoseconds>(frame_period(30)).count(), 33'333'335);
  EXPECT_EQ(std::chrono::duration_cast<nanoseconds>(frame_period(15)).count(), 66'666'670);
}

TEST(Pacing, LateFrameDoesNotCatchUp) {
  const Instant start{};
  const Duration period = frame_period(30);
  EXPECT_EQ(next_frame_deadline(start, start + std::chrono::milliseconds(1), period), start + period)
      << "on time: one period after the previous deadline";
  const Instant late = start + std::chrono::milliseconds(80);
  EXPECT_EQ(next_frame_deadline(start, late, period), late) << "late: the next frame may follow at once";
}

}  // namespace
}  // namespace nivora::app
