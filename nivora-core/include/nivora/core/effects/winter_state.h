// State shared by every part of the frost world (ice, snow, icicles, plow):
// the generator, the settings and the sizes derived from the layer's scale.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "nivora/core/effect.h"
#include "nivora/core/rng.h"
#include "nivora/core/scene.h"
#include "nivora/core/stepping.h"
#include "nivora/core/types.h"

namespace nivora {

// List caps: spawns beyond them are dropped so a long run cannot grow without bound.
inline constexpr std::size_t MAX_FLAKES = 480;
inline constexpr std::size_t MAX_CLUMPS = 500;
inline constexpr std::size_t MAX_SHARDS = 260;
inline constexpr std::size_t MAX_DROPS = 80;
inline constexpr std::size_t MAX_SMOKE_PUFFS = 40;

struct WinterState {
  std::uint64_t rng = 0;
  std::uint32_t noise_seed = 0;
  SnowSettings settings;
  float intensity = 0.65f;
  // Steps since reset. The clock is derived from the count so that it stays
  // exact over months; a running sum of 1/30 in single precision would coarsen
  // after days and stop after about 24 days.
  std::uint64_t steps = 0;
  float corner_radius = 0.0f;  // the scene's, refreshed every step
  float scale = 1.0f;
  float spacing = 6.0f;  // between snow columns

  float next() { return next_f32(rng); }

  // Seconds since reset.
  double clock() const { return static_cast<double>(steps) / STEPS_PER_SECOND; }
  // The angle of a periodic motion at `radians_per_second`, wrapped to one turn
  // in double precision so that it is as fine on day 60 as in the first minute.
  float clock_angle(double radians_per_second) const;

  // Highest snow a cap may hold; the floor holds FLOOR_SNOW_FACTOR times more.
  float max_cap_height() const {
    return (0.45f * intensity + 0.55f) * 26.0f * scale * settings.snow_thickness;
  }
};

inline constexpr float FLOOR_SNOW_FACTOR = 1.8f;

// A small particle that moves and fades out over its life (drops, smoke).
struct FadingParticle {
  float x = 0.0f;
  float y = 0.0f;
  float vx = 0.0f;
  float vy = 0.0f;
  float size = 0.0f;
  float life = 0.0f;
  float max_life = 0.0f;
};

// Where a surface owner (window, dock or floor) is now, and how deep it sits.
struct OwnerLookup {
  bool found = false;
  Rect rect;
  float layer = LAYER_FREE;
};

// The floor is the layer's bottom edge: x 0, y height, full width, no height.
OwnerLookup find_owner(const Scene& scene, std::uint64_t id);

// Occlusion layer of an owner: 0 for the dock, index + 1 for a listed window, free otherwise.
float owner_layer(const Scene& scene, std::uint64_t id);

// Whether x lies on a span of `spans` owned by `id` (ends included).
bool on_span_of(const std::vector<EdgeSpan>& spans, std::uint64_t id, float x);

}  // namespace nivora
