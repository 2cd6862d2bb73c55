// Instances of the meadow: grass tufts, flowers, the lamb, the butterfly.
#include <algorithm>
#include <cmath>

#include "nivora/core/effects/meadow_life.h"
#include "nivora/core/effects/meadow_time.h"
#include "nivora/core/noise.h"

namespace nivora {
namespace {

constexpr float TUFT_SPACING = 11.0f;
constexpr float SMALLEST_TUFT = 1.5f;
constexpr float SHOWN_GROWTH = 0.05f;
// The flower shape reads its kind from the hundreds of `seed`; keep the variation
// below the next hundred even when a float sum would round up into it.
constexpr float MAX_VARIATION_IN_SEED = 99.99f;
constexpr float LAMB_SIZE = 22.0f;
constexpr float LAMB_LIFT = 17.6f;  // body centre above the floor
constexpr float BUTTERFLY_SIZE = 13.0f;

Instance meadow_instance(Vec2 pos, float size, Rgba color, std::uint32_t shape_id, float seed, float aux) {
  Instance inst;
  inst.pos = pos;
  inst.size = size;
  inst.rot = 0.0f;
  inst.color = color;
  inst.shape = shape_id;
  inst.seed = seed;
  inst.aux = aux;
  inst.layer = LAYER_FREE;
  return inst;
}

}  // namespace

void Meadow::render(const Scene& scene, FrameOutput& out) const {
  const float s = scene.scale;
  const float h = scene.height;
  const float cell = std::max(grass_cell, 1.0f);
  for (const EdgeSpan& ledge : scene.ledges) {
    if (ledge.id != FLOOR_ID) continue;
    for (float u = ledge.x0 + 0.5f * TUFT_SPACING * s; u < ledge.x1; u += TUFT_SPACING * s) {
      const float column = std::floor(u / cell);
      const float g = column >= 0.0f && column < static_cast<float>(grass.size())
                          ? grass[static_cast<std::size_t>(column)]
                          : 0.0f;
      const float n = noise1(u / (90.0f * s), 13, 2);
      const float k = (12.0f * n + 6.0f) * s * g;
      if (k <= SMALLEST_TUFT * s) continue;
      const float sway = 0.3f * (drifting_noise1(u / (200.0f * s), 0.3 * scene.time, 41, 2) - 0.5f);
      out.instances.push_back(meadow_instance({u, h - 0.5f * k}, 0.5f * k, {sway, 0.0f, 0.0f, 1.0f}, shape::FLOWER,
                                              flower::KIND_STRIDE * static_cast<float>(FLOWER_GRASS_TUFT) + 50.0f * n, 1.0f));
    }
  }

  for (const Flower& f : flowers) {
    if (f.growth < SHOWN_GROWTH) continue;
    const float half = (0.3f + 0.7f * f.growth) * f.size / 2.0f;
    const float seed = flower::KIND_STRIDE * static_cast<float>(f.kind) + std::min(f.variation, MAX_VARIATION_IN_SEED);
    out.instances.push_back(meadow_instance({f.x, h - half}, half, {f.sway, 0.0f, 0.0f, 1.0f}, shape::FLOWER, seed,
                                            f.seed_ball ? flower::SEED_BALL_STATE : f.growth));
  }

  if (lamb) {
    const float phase = lamb->graze > 0.0f ? -1.0f - lamb->graze : lamb->walk_phase;
    out.instances.push_back(meadow_instance({lamb->x, h - LAMB_LIFT * s}, LAMB_SIZE * s, {1.0f, 1.0f, 1.0f, 1.0f},
                                            shape::LAMB, lamb->dir, phase));
  }

  if (butterfly) {
    const Butterfly& b = *butterfly;
    Instance inst = meadow_instance(b.pos, BUTTERFLY_SIZE * s, {1.0f, 1.0f, 1.0f, 1.0f}, shape::BUTTERFLY, b.seed,
                                    b.age * (b.rest > 0.0f ? 2.0f : 14.0f));
    inst.rot = std::clamp(b.vel.x / (300.0f * s), -0.4f, 0.4f);
    out.instances.push_back(inst);
  }
}

}  // namespace nivora
