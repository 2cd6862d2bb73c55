#include "nivora/core/cursor.h"

#include <cmath>

namespace nivora {

void update_scene_cursor(Scene& scene, std::optional<Vec2> cursor, float frame_seconds) {
  // A position that is not a number is no position: the cursor counts as elsewhere.
  if (cursor && !(std::isfinite(cursor->x) && std::isfinite(cursor->y))) cursor.reset();
  if (cursor) {
    if (frame_seconds > 0.0f && scene.previous_cursor_present) {
      scene.cursor_velocity = {
          0.6f * (cursor->x - scene.previous_cursor.x) / frame_seconds + 0.4f * scene.cursor_velocity.x,
          0.6f * (cursor->y - scene.previous_cursor.y) / frame_seconds + 0.4f * scene.cursor_velocity.y};
    } else {
      scene.cursor_velocity = {};
    }
    scene.cursor = *cursor;
  } else {
    scene.cursor_velocity = {};
  }
  scene.cursor_present = cursor.has_value();
  scene.previous_cursor_present = scene.cursor_present;
  scene.previous_cursor = scene.cursor;
}

}  // namespace nivora
