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
// Grass tufts: a height of TUFT_HEIGHT_MIN + up to TUFT_HEIGHT_SPREAD by noise over
// TUFT_NOISE_WIDTH, times the grass there; swaying up to half TUFT_SWAY with the breeze.
constexpr float TUFT_HEIGHT_MIN = 6.0f;
constexpr float TUFT_HEIGHT_SPREAD = 12.0f;
constexpr float TUFT_NOISE_WIDTH = 90.0f;
constexpr std::uint32_t TUFT_NOISE_SEED = 13;
constexpr int TUFT_NOISE_OCTAVES = 2;
constexpr float TUFT_SWAY = 0.3f;
constexpr float TUFT_VARIATION = 50.0f;  // of the shape, by the same noise
// A flower shows SPROUT_HEIGHT of its size at once and the rest as it grows.
constexpr float SPROUT_HEIGHT = 0.3f;
constexpr float GROWN_HEIGHT = 0.7f;
// The butterfly's wings beat with its age at these rates; it banks with its
// sideways speed, one radian per BANK_SPEED, up to MAX_BANK.
constexpr float WING_BEAT_RESTING = 2.0f;
constexpr float WING_BEAT_FLYING = 14.0f;
constexpr float BANK_SPEED = 300.0f;
constexpr float MAX_BANK = 0.4f;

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
      const float n = noise1(u / (TUFT_NOISE_WIDTH * s), TUFT_NOISE_SEED, TUFT_NOISE_OCTAVES);
      const float k = (TUFT_HEIGHT_SPREAD * n + TUFT_HEIGHT_MIN) * s * g;
      if (k <= SMALLEST_TUFT * s) continue;
      const float sway = TUFT_SWAY * (meadow_breeze(u, s, scene.time) - 0.5f);
      out.instances.push_back(meadow_instance({u, h - 0.5f * k}, 0.5f * k, {sway, 0.0f, 0.0f, 1.0f}, shape::FLOWER,
                                              flower::KIND_STRIDE * static_cast<float>(FLOWER_GRASS_TUFT) + TUFT_VARIATION * n, 1.0f));
    }
  }

  for (const Flower& f : flowers) {
    if (f.growth < SHOWN_GROWTH) continue;
    const float half = (SPROUT_HEIGHT + GROWN_HEIGHT * f.growth) * f.size / 2.0f;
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
                                    b.age * (b.rest > 0.0f ? WING_BEAT_RESTING : WING_BEAT_FLYING));
    inst.rot = std::clamp(b.vel.x / (BANK_SPEED * s), -MAX_BANK, MAX_BANK);
    out.instances.push_back(inst);
  }
}

}  // namespace nivora
