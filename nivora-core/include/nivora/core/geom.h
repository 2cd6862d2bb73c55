// Desktop geometry shared by the effects: visible edges, scene updates and
// rounded window outlines.
#pragma once

#include <vector>

#include "nivora/core/scene.h"
#include "nivora/core/types.h"

namespace nivora {

// Two rectangles are "the same" when no component differs by more than this.
inline constexpr float SAME_RECT_TOLERANCE = 0.5f;
bool same_rect(const Rect& a, const Rect& b);

// Brings scene.scale into range (sane_layer_scale), then recomputes scene.ledges
// and scene.undersides from windows, dock, size and scale.
void compute_edges(Scene& scene);

// Takes a new desktop scan: records changes, replaces windows and dock and
// recomputes the edges, unless nothing differs (then the scene is untouched).
void update_scene(Scene& scene, const std::vector<SceneWindow>& windows, bool dock_present,
                  const Rect& dock);

// Signed distance from p to the rounded rectangle (negative inside).
float rounded_rect_distance(Vec2 p, const Rect& rect, float radius);

// y of the rounded top of a window or the dock at x.
float surface_y(const Rect& owner, float corner_radius, float x);

}  // namespace nivora
