#include "nivora/core/effects/winter_state.h"

#include <cmath>
#include <numbers>

namespace nivora {

float WinterState::clock_angle(double radians_per_second) const {
  return static_cast<float>(std::fmod(radians_per_second * clock(), 2.0 * std::numbers::pi));
}

OwnerLookup find_owner(const Scene& scene, std::uint64_t id) {
  if (id == FLOOR_ID) return {true, {0.0f, scene.height, scene.width, 0.0f}, LAYER_FREE};
  if (id == DOCK_ID) {
    if (!scene.dock_present) return {};
    return {true, scene.dock, LAYER_DOCK};
  }
  for (std::size_t k = 0; k < scene.windows.size(); ++k)
    if (scene.windows[k].id == id) return {true, scene.windows[k].rect(), layer_of_window_index(k)};
  return {};
}

float owner_layer(const Scene& scene, std::uint64_t id) {
  const OwnerLookup owner = find_owner(scene, id);
  return owner.found ? owner.layer : LAYER_FREE;
}

bool on_span_of(const std::vector<EdgeSpan>& spans, std::uint64_t id, float x) {
  for (const EdgeSpan& span : spans)
    if (span.id == id && span.x0 <= x && x <= span.x1) return true;
  return false;
}

}  // namespace nivora
