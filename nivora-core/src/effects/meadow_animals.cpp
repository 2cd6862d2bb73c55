// The lamb and the butterfly.
#include <algorithm>
#include <cmath>
#include <numeric>

#include "nivora/core/effects/meadow_life.h"
#include "nivora/core/noise.h"
#include "nivora/core/rng.h"

namespace nivora {
namespace {

constexpr float LAMB_SPEED = 32.0f;
constexpr float LAMB_STRIDE_RATE = 6.4f;
constexpr float LAMB_GRAZE_CHANCE = 0.4f;  // per second of walking
constexpr float LAMB_MOUTH = 16.0f;        // ahead of the body centre
constexpr float LAMB_GRAZE_REACH = 14.0f;  // grass cut around the mouth
constexpr float LAMB_EAT_REACH = 10.0f;    // flowers eaten around the mouth
constexpr float GRAZED_GRASS = 0.1f;
constexpr float LAMB_ENTRY = 30.0f;
constexpr float LAMB_EXIT = 50.0f;
constexpr float LUSH_GRASS = 0.85f;

constexpr float BUTTERFLY_ENTRY = 20.0f;
constexpr float BUTTERFLY_REACH = 900.0f;   // it circles a cursor this close
constexpr float BUTTERFLY_MAX_PULL = 120.0f;
constexpr float BUTTERFLY_RESPONSE = 2.5f;  // per second
constexpr float BUTTERFLY_SHY = 40.0f;      // a cursor this close makes a resting one fly off
constexpr float BUTTERFLY_PERCH = 6.0f;     // lands this close to a flower head
constexpr float FLOWER_PICK_RATE = 0.15f;   // per second
constexpr float FULL_GROWN = 0.8f;

Vec2 operator+(Vec2 a, Vec2 b) { return {a.x + b.x, a.y + b.y}; }
Vec2 operator-(Vec2 a, Vec2 b) { return {a.x - b.x, a.y - b.y}; }
Vec2 operator*(Vec2 a, float k) { return {a.x * k, a.y * k}; }
float length(Vec2 v) { return std::sqrt(v.x * v.x + v.y * v.y); }

Vec2 resting_head(const Flower& f, float height, float s) {
  return {f.x + 0.6f * f.size * f.sway, height - f.size * f.growth - 3.0f * s};
}

Vec2 approach_head(const Flower& f, float height, float s) {
  return {f.x, height - f.size * f.growth - 3.0f * s};
}

bool attracts_butterflies(const Flower& f) { return f.growth > FULL_GROWN && f.kind != FLOWER_CLOVER; }

}  // namespace

void Meadow::call_butterfly() {
  call_pending = true;
  if (butterfly) butterfly->age = 0.0f;
}

void Meadow::step_lamb(float dt, const Scene& scene) {
  const float s = scene.scale;
  const float w = scene.width;
  if (!lamb) {
    lamb_timer -= dt;
    if (lamb_timer > 0.0f) return;
    const float mean_grass =
        grass.empty() ? 0.0f : std::accumulate(grass.begin(), grass.end(), 0.0f) / static_cast<float>(grass.size());
    const bool crowded = flowers.size() >= 6 * flower_limit(scene) / 10;
    if (mean_grass <= LUSH_GRASS && !crowded) return;
    Lamb arriving;
    if (next_f32(rng) < 0.5f) {
      arriving.x = -LAMB_ENTRY * s;
      arriving.dir = 1.0f;
    } else {
      arriving.x = w + LAMB_ENTRY * s;
      arriving.dir = -1.0f;
    }
    lamb = arriving;
    return;
  }

  Lamb& l = *lamb;
  const float mouth = l.x + l.dir * LAMB_MOUTH * s;
  if (l.graze > 0.0f) {
    l.graze -= dt;
  } else {
    l.x += l.dir * LAMB_SPEED * s * dt;
    l.walk_phase += LAMB_STRIDE_RATE * dt;
    if (next_f32(rng) < LAMB_GRAZE_CHANCE * dt) l.graze = 0.8f + 1.2f * next_f32(rng);
  }

  const float cell = std::max(grass_cell, 1e-3f);
  for (std::size_t i = 0; i < grass.size(); ++i) {
    const float centre = (static_cast<float>(i) + 0.5f) * cell;
    if (std::abs(centre - mouth) <= LAMB_GRAZE_REACH * s) grass[i] = std::min(grass[i], GRAZED_GRASS);
  }
  std::erase_if(flowers, [&](const Flower& f) { return std::abs(f.x - mouth) <= LAMB_EAT_REACH * s; });

  if (-LAMB_EXIT * s < l.x && l.x < w + LAMB_EXIT * s) return;
  lamb.reset();
  lamb_timer = 180.0f + 120.0f * next_f32(rng);
}

void Meadow::step_butterfly(float dt, const Scene& scene) {
  const float s = scene.scale;
  const float w = scene.width;
  const float h = scene.height;
  if (!butterfly) {
    butterfly_timer -= dt;
    if (butterfly_timer > 0.0f && !call_pending) return;
    call_pending = false;
    Butterfly b;
    butterfly_timer = 60.0f + 80.0f * next_f32(rng);
    b.pos.x = next_f32(rng) < 0.5f ? -BUTTERFLY_ENTRY * s : w + BUTTERFLY_ENTRY * s;
    b.pos.y = h * (0.4f + 0.4f * next_f32(rng));
    b.lifetime = 35.0f + 20.0f * next_f32(rng);
    b.seed = 100.0f * next_f32(rng);
    butterfly = b;
    return;
  }

  Butterfly& b = *butterfly;
  const float a = b.age + dt;
  const float life = b.lifetime;
  const bool has_target = b.mode == BUTTERFLY_VISITING && b.target < flowers.size();

  if (b.rest > 0.0f) {
    if (has_target) b.pos = resting_head(flowers[b.target], h, s);
    const bool startled = scene.cursor_present && length(scene.cursor - b.pos) <= BUTTERFLY_SHY * s;
    if (startled || b.rest - dt <= 0.0f) {
      b.vel = {0.0f, -80.0f * s};
      b.rest = 0.0f;
      b.mode = BUTTERFLY_WANDERING;
    } else {
      b.rest -= dt;
    }
  } else {
    // A flower it was heading for may have been eaten or wilted away with the rest.
    if (flowers.empty()) b.mode = BUTTERFLY_WANDERING;
    const Vec2 wander = Vec2{noise1(b.seed + 0.6f * a, 5, 2) - 0.5f, noise1(0.7f * a + 2.0f * b.seed, 9, 2) - 0.5f} *
                        (260.0f * s);
    Vec2 goal;
    if (a > life) {
      goal = {b.pos.x, -100.0f * s};  // time to go: up and away
    } else if (scene.cursor_present && length(scene.cursor - b.pos) <= BUTTERFLY_REACH * s) {
      goal = scene.cursor + Vec2{std::cos(1.7f * a), std::sin(1.3f * a)} * (45.0f * s);
    } else if (b.mode == BUTTERFLY_VISITING) {
      goal = approach_head(flowers[std::min<std::size_t>(b.target, flowers.size() - 1)], h, s);
    } else {
      goal = b.pos + wander * 0.3f;
    }
    Vec2 d = goal - b.pos;
    const float dl = length(d);
    if (dl > BUTTERFLY_MAX_PULL * s) d = d * (BUTTERFLY_MAX_PULL * s / dl);
    b.vel = b.vel + (d + wander * 0.35f - b.vel) * (1.0f - std::exp(-BUTTERFLY_RESPONSE * dt));
    b.pos = b.pos + b.vel * dt;

    if (b.mode == BUTTERFLY_WANDERING && a <= life && !flowers.empty() && next_f32(rng) < FLOWER_PICK_RATE * dt) {
      const auto candidates =
          static_cast<std::uint64_t>(std::count_if(flowers.begin(), flowers.end(), attracts_butterflies));
      if (candidates > 0) {
        std::uint64_t pick = next_index(rng, candidates);
        for (std::size_t i = 0; i < flowers.size(); ++i) {
          if (!attracts_butterflies(flowers[i])) continue;
          if (pick-- == 0) {
            b.mode = BUTTERFLY_VISITING;
            b.target = i;
            break;
          }
        }
      }
    }
    if (b.mode == BUTTERFLY_VISITING && b.target < flowers.size() &&
        length(b.pos - approach_head(flowers[b.target], h, s)) <= BUTTERFLY_PERCH * s) {
      b.rest = 3.0f + 4.0f * next_f32(rng);
    }
  }

  if (a > life && (b.pos.y < -40.0f * s || b.pos.x < -60.0f * s || b.pos.x > w + 60.0f * s)) {
    butterfly.reset();
    return;
  }
  b.age = a;
}

}  // namespace nivora
