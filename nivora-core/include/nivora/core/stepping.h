// The per-frame driving of one layer's effect, shared by the application, the
// tools and the tests so all of them advance effects the same way.
#pragma once

#include <cstdint>

#include "nivora/core/effect.h"

namespace nivora {

inline constexpr int STEPS_PER_SECOND = 30;
inline constexpr float STEP_SECONDS = 1.0f / 30.0f;
inline constexpr float MAX_FRAME_SECONDS = 0.25f;
// Four steps; as a float this is 0.13333334.
inline constexpr float MAX_ACCUMULATED_SECONDS = 4.0f / 30.0f;

struct StepClock {
  float accumulated = 0.0f;

  // Adds a frame's elapsed time (clamped to 0..0.25, total capped at four steps)
  // and takes out the whole steps; returns how many to run.
  int take_steps(float frame_seconds);
};

// Runs one step with the bookkeeping that follows it: time advances, the
// changes are emptied, `changed` cleared and the motion timer run down.
// Scene time is always a whole number of steps divided by 30, so it stays exact
// however long the program runs (a sum of 1/30s would drift and, in single
// precision, stop after about 24 days).
void run_step(Effect& effect, Scene& scene);

// The whole steps in a scene time.
std::uint64_t steps_in(double scene_time);

// The shaders only use time for periodic motion and drifting noise. Sent as a
// single-precision number it would grow coarse over days (0.5 s resolution at
// day 60), so it wraps after this period: 2000π s, about 1 h 45 min. The fixed
// sine rates in the shaders are whole thousandths of a radian per second, so
// each completes whole turns in one period and passes the wrap unbroken; the
// drifting noise fields, the stars' random twinkle rates and the plow beacon
// jump once per period. Within a period the resolution is at least 0.5 ms.
inline constexpr double SHADER_TIME_PERIOD = 2000.0 * 3.14159265358979323846;

// The scene time as the shaders get it.
float shader_time(double scene_time);

// One displayed frame: the due steps, then the output emptied, rendered and
// given its occluders. Returns the number of steps run.
int advance_frame(Effect& effect, Scene& scene, FrameOutput& out, StepClock& clock,
                  float frame_seconds);

}  // namespace nivora
