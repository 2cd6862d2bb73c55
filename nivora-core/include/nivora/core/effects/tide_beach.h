// Life on the tide's beach: shells, starfish and pebbles, the crab, the paper
// boat and the jumping fish. Each pass runs at its place in the tide's step.
#pragma once

#include "nivora/core/effects/tide_state.h"
#include "nivora/core/frame.h"
#include "nivora/core/scene.h"

namespace nivora {

// Spawns, fades, flicks and washes away the objects on the sand (dt 0 only spawns).
void step_beach_objects(TideState& tide, float dt, const Scene& scene);
void step_crab(TideState& tide, float dt, const Scene& scene);
void step_boat(TideState& tide, float dt, const Scene& scene);
void step_fish(TideState& tide, float dt);

// Objects, crab, boat and fish, in that drawing order.
void render_beach_life(const TideState& tide, FrameOutput& out);

}  // namespace nivora
