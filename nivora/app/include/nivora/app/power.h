// The power policy: how fast and how strongly the layers draw for a power state.
#pragma once

#include <cstdint>
#include <string>

#include "nivora/app/event_loop.h"
#include "nivora/app/platform.h"

namespace nivora::app {

inline constexpr std::uint32_t MAINS_FPS = 30;
inline constexpr std::uint32_t BATTERY_FPS = 15;
inline constexpr float MAINS_INTENSITY_SCALE = 1.0f;
inline constexpr float BATTERY_INTENSITY_SCALE = 0.5f;

struct Policy {
  bool running = true;
  std::uint32_t fps = MAINS_FPS;
  float intensity_scale = MAINS_INTENSITY_SCALE;

  bool operator==(const Policy&) const = default;
};

Policy compute_policy(const PowerState& power, bool paused);

// "PowerState { on_battery: false, ... }" and "Policy { running: true, fps: 30,
// intensity_scale: 1.0 }": the record name, then its fields in order.
std::string describe(const PowerState& power);
std::string describe(const Policy& policy);

// One frame at `fps`: the period is computed in single precision, as the frame
// clock always has (33 333 335 ns at 30 fps, 66 666 670 ns at 15 fps).
Duration frame_period(std::uint32_t fps);

// The deadline after a frame that starts at `now`: one period after the previous
// deadline, or `now` itself when that is already past (late frames are not caught up).
Instant next_frame_deadline(Instant previous_deadline, Instant now, Duration period);

// However late a frame ends, the loop sleeps at least this share of the period
// before the next one, so a slow machine still gets time for its other work.
inline constexpr double MIN_SLEEP_SHARE = 0.25;

// When the loop wakes for the next frame: at its deadline, but never sooner than the
// minimum sleep after the end of this frame's work.
Instant next_wake(Instant deadline, Instant work_end, Duration period);

}  // namespace nivora::app
