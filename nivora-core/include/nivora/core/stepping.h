// The per-frame driving of one layer's effect, shared by the application, the
// tools and the tests so all of them advance effects the same way.
#pragma once

#include "nivora/core/effect.h"

namespace nivora {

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
void run_step(Effect& effect, Scene& scene);

// One displayed frame: the due steps, then the output emptied, rendered and
// given its occluders. Returns the number of steps run.
int advance_frame(Effect& effect, Scene& scene, FrameOutput& out, StepClock& clock,
                  float frame_seconds);

}  // namespace nivora
