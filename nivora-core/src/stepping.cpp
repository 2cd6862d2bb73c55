#include "nivora/core/stepping.h"

#include <algorithm>
#include <cmath>

namespace nivora {

int StepClock::take_steps(float frame_seconds) {
  const float elapsed = frame_seconds > 0.0f ? std::min(frame_seconds, MAX_FRAME_SECONDS) : 0.0f;
  accumulated = std::min(accumulated + elapsed, MAX_ACCUMULATED_SECONDS);
  int steps = 0;
  while (accumulated >= STEP_SECONDS) {
    accumulated -= STEP_SECONDS;
    ++steps;
  }
  return steps;
}

void run_step(Effect& effect, Scene& scene) {
  effect.step(STEP_SECONDS, scene);
  scene.time = static_cast<double>(steps_in(scene.time) + 1) / STEPS_PER_SECOND;
  scene.changes.clear();
  scene.changed = false;
  scene.motion = std::max(scene.motion - STEP_SECONDS, 0.0f);
}

std::uint64_t steps_in(double scene_time) {
  if (!(scene_time > 0.0)) return 0;
  return static_cast<std::uint64_t>(std::llround(scene_time * STEPS_PER_SECOND));
}

float shader_time(double scene_time) {
  return static_cast<float>(std::fmod(std::max(scene_time, 0.0), SHADER_TIME_PERIOD));
}

int advance_frame(Effect& effect, Scene& scene, FrameOutput& out, StepClock& clock, float frame_seconds) {
  const int steps = clock.take_steps(frame_seconds);
  for (int i = 0; i < steps; ++i) run_step(effect, scene);
  out.clear();
  effect.render(scene, out);
  fill_occluders(out, scene);
  return steps;
}

}  // namespace nivora
