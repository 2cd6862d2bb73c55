// The sea of the tide effect: dry columns, waves pushed by windows, the cursor
// and breakers, foam droplets, the surge, and the grid the tide pass draws.
#pragma once

#include "nivora/core/effects/tide_state.h"
#include "nivora/core/frame.h"
#include "nivora/core/scene.h"

namespace nivora {

// Columns under windows that reach into the beach, or under a short taskbar, hold no water or sand.
void update_dry_columns(TideState& tide, const Scene& scene);
// Windows moved into (or out of) the water dent it at their four edges and, when fast, throw foam.
void push_from_moved_windows(TideState& tide, float dt, const Scene& scene);
// The cursor dipping into the water pushes it down and splashes when it enters or races.
void stir_with_cursor(TideState& tide, const Scene& scene);
// Two half steps of the column springs; dry columns reflect.
void propagate_waves(TideState& tide, float dt);
// Water standing high against a dry column breaks over it.
void throw_breakers(TideState& tide, float dt);
void move_droplets(TideState& tide, float dt);
// Counts down to a surge, starts it when the beach is full and sweeps the crest across.
void advance_surge(TideState& tide, float dt);

// Pass, params and the two-row water and sand grid.
void render_water(const TideState& tide, FrameOutput& out);
void render_droplets(const TideState& tide, FrameOutput& out);

}  // namespace nivora
