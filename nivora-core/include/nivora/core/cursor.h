// Feeding the cursor into a layer's scene once per displayed frame.
#pragma once

#include <optional>

#include "nivora/core/scene.h"

namespace nivora {

// `cursor` is the position in layer pixels, or nullopt when the cursor is off
// this layer. The velocity is smoothed over frames (0.6 new, 0.4 old) and is 0
// whenever the cursor was not on the layer in the previous frame too.
void update_scene_cursor(Scene& scene, std::optional<Vec2> cursor, float frame_seconds);

}  // namespace nivora
