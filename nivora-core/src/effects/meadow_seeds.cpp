#include "nivora/core/effects/meadow_seeds.h"

#include <algorithm>
#include <cmath>

#include "nivora/core/effects/meadow_time.h"
#include "nivora/core/rng.h"

namespace nivora {
namespace {

constexpr float PI = 3.14159265358979f;

// Seed target: 150 seeds on a 1440 × 900 logical layer, scaled by area within limits.
constexpr float REFERENCE_AREA = 1440.0f * 900.0f;
constexpr float TARGET_PER_REFERENCE = 150.0f;
constexpr float MIN_AREA_FACTOR = 0.4f;
constexpr float MAX_AREA_FACTOR = 2.5f;
constexpr std::uint64_t MIN_TARGET = 50;
// Landed seeds count this share (in tenths) towards the goal, so some stay airborne.
constexpr std::uint64_t LANDED_TENTHS = 3;
constexpr float SPAWN_RATE_PER_GOAL = 0.1f;

// A seed's foot lies this share of its size below its centre.
constexpr float FOOT = 0.88f;
constexpr float MAX_PILE = 70.0f;
constexpr float PILE_REACH = 0.9f;  // a landed seed's tent reaches this share of its size each side
constexpr float ANCHOR_TOLERANCE = 0.5f;
constexpr float NO_GUST_LANDING = 0.3f;  // no seed lands while a gust is at least this strong

constexpr float SPROUT_DELAY = 15.0f;
constexpr float SPROUT_SPREAD = 20.0f;

constexpr float PUSH_SHARE = 0.35f;  // of a dragged window's velocity
constexpr float MAX_PUSH = 500.0f;
constexpr float CURSOR_BLOW_SPEED = 120.0f;
constexpr float CURSOR_BLOW_RADIUS = 50.0f;
constexpr float CURSOR_SWEEP_SPEED = 1000.0f;
constexpr float CURSOR_SWEEP_RADIUS = 170.0f;
constexpr float MAX_SWEEP_SPEED = 900.0f;
constexpr float GUST_LIFT_ON_EDGE = 0.08f;
constexpr float GUST_LIFT_ON_PILE = 0.25f;
constexpr float RESTLESS_RATE = 0.15f;

constexpr float WIND_RESPONSE = 1.6f;  // per second

Vec2 operator+(Vec2 a, Vec2 b) { return {a.x + b.x, a.y + b.y}; }
Vec2 operator-(Vec2 a, Vec2 b) { return {a.x - b.x, a.y - b.y}; }
Vec2 operator*(Vec2 a, float k) { return {a.x * k, a.y * k}; }
float length(Vec2 v) { return std::sqrt(v.x * v.x + v.y * v.y); }

Vec2 shortened(Vec2 v, float max_length) {
  const float l = length(v);
  return l > max_length ? v * (max_length / l) : v;
}

Vec2 unit(Vec2 v) {
  const float l = length(v);
  return l > 0.0f ? v * (1.0f / l) : Vec2{};
}

float tent(const PileEntry& e, float x) {
  const float reach = PILE_REACH * e.size;
  const float dx = std::abs(e.x - x);
  return dx < reach ? e.pile + 0.5f * e.size * (1.0f - dx / reach) : 0.0f;
}

const SceneWindow* find_window(const Scene& scene, std::uint64_t id) {
  for (const SceneWindow& w : scene.windows) {
    if (w.id == id) return &w;
  }
  return nullptr;
}

// The rectangle a surface belongs to; false when its owner is gone.
bool surface_rect(const Scene& scene, std::uint64_t surface, Rect& rect) {
  if (surface == FLOOR_ID) {
    rect = {0.0f, scene.height, scene.width, 0.0f};
    return true;
  }
  if (surface == DOCK_ID) {
    rect = scene.dock;
    return scene.dock_present;
  }
  const SceneWindow* w = find_window(scene, surface);
  if (w == nullptr) return false;
  rect = w->rect();
  return true;
}

// How far a rounded top corner drops below the rectangle's top at x.
float corner_drop(const Rect& r, float corner_radius, float x) {
  const float rho = std::max(0.0f, std::min({0.5f * r.w, 0.5f * r.h, corner_radius}));
  float c = 0.0f;
  if (x < r.x + rho) {
    c = r.x + rho - x;
  } else if (x > r.x + r.w - rho) {
    c = x - (r.x + r.w - rho);
  } else {
    return 0.0f;
  }
  const float m = std::min(rho, c);
  return rho - std::sqrt(std::max(0.0f, rho * rho - m * m));
}

bool on_visible_ledge(const Scene& scene, std::uint64_t surface, float x) {
  return std::any_of(scene.ledges.begin(), scene.ledges.end(), [&](const EdgeSpan& e) {
    return e.id == surface && e.x0 <= x && x <= e.x1;
  });
}

Vec2 kick(float s, std::uint64_t& rng) {
  const float kx = (60.0f * next_f32(rng) - 25.0f) * s;
  const float ky = -(80.0f * next_f32(rng) + 70.0f) * s;
  return {kx, ky};
}

// The push a seed inherits from the window it sat on, if that window was dragged.
Vec2 inherited_push(const Scene& scene, std::uint64_t surface, float dt, float s) {
  for (const WindowChange& c : scene.changes) {
    if (c.id != surface || c.kind != WINDOW_MOVED) continue;
    const Vec2 moved{c.new_rect.x - c.old_rect.x, c.new_rect.y - c.old_rect.y};
    return shortened(moved * (PUSH_SHARE / std::max(dt, 0.001f)), MAX_PUSH * s);
  }
  return {};
}

void take_off(Seed& seed, Vec2 vel) {
  seed.vel = vel;
  seed.landed = 0;
  seed.ground_time = 0.0f;
}

Seed new_seed(float size) {
  Seed seed;
  seed.size = size;
  return seed;
}

}  // namespace

void Gust::step(float dt, std::uint64_t& rng) {
  if (t >= 0.0f) {
    t += dt;
    if (t > len) {
      t = -1.0f;
      wait = 6.0f + 8.0f * next_f32(rng);
    }
  }
  // The wait starts running in the very step a gust ends.
  if (t >= 0.0f) return;
  wait -= dt;
  if (wait <= 0.0f) {
    t = 0.0f;
    len = 1.8f + 1.4f * next_f32(rng);
  }
}

float Gust::strength() const { return t >= 0.0f ? std::max(0.0f, std::sin(PI * t / len)) : 0.0f; }

std::uint64_t seed_target(const Scene& scene) {
  const float s = scene.scale;
  const float area = (scene.width / s) * (scene.height / s) / REFERENCE_AREA;
  // NaN-safe: a degenerate scene gets the smallest factor.
  const float factor = area >= MIN_AREA_FACTOR ? std::min(area, MAX_AREA_FACTOR) : MIN_AREA_FACTOR;
  const auto target = static_cast<std::uint64_t>(std::floor(TARGET_PER_REFERENCE * factor));
  return std::clamp<std::uint64_t>(target, MIN_TARGET, MAX_SEEDS);
}

std::uint64_t seed_goal(std::uint64_t target, float intensity) {
  return static_cast<std::uint64_t>(std::floor(static_cast<float>(target) * (0.25f + 0.75f * intensity)));
}

void SeedField::reserve() {
  seeds.reserve(MAX_SEEDS);
  piles.reserve(MAX_SEEDS);
  sprouts.reserve(MAX_SEEDS);
}

std::size_t SeedField::landed_count() const {
  return static_cast<std::size_t>(
      std::count_if(seeds.begin(), seeds.end(), [](const Seed& seed) { return seed.landed != 0; }));
}

void SeedField::scatter(std::uint64_t count, const Scene& scene, std::uint64_t& rng) {
  const float s = scene.scale;
  for (std::uint64_t i = 0; i < count && seeds.size() < MAX_SEEDS; ++i) {
    Seed seed = new_seed((9.0f + 5.0f * next_f32(rng)) * s);
    seed.pos.x = next_f32(rng) * scene.width;
    seed.pos.y = next_f32(rng) * 0.85f * scene.height;
    seed.phase = 100.0f * next_f32(rng);
    seed.restless_after = 60.0f + 120.0f * next_f32(rng);
    seed.vel = {20.0f * s, 10.0f * s};
    seed.age = 2.0f;
    seeds.push_back(seed);
  }
}

void SeedField::spawn(float dt, std::uint64_t goal, const Scene& scene, std::uint64_t& rng) {
  const std::size_t n = seeds.size();
  const std::size_t landed = landed_count();
  if (n - landed + LANDED_TENTHS * landed / 10 >= goal || n >= MAX_SEEDS) return;
  spawn_acc += dt * static_cast<float>(goal) * SPAWN_RATE_PER_GOAL;
  const float s = scene.scale;
  while (spawn_acc >= 1.0f && seeds.size() < MAX_SEEDS) {
    spawn_acc -= 1.0f;
    Seed seed = new_seed((9.0f + 5.0f * next_f32(rng)) * s);
    if (next_f32(rng) < 0.65f) {
      seed.pos = {-2.0f * seed.size, (0.8f * next_f32(rng) - 0.05f) * scene.height};
    } else {
      seed.pos = {0.8f * next_f32(rng) * scene.width, -2.0f * seed.size};
    }
    seed.phase = 100.0f * next_f32(rng);
    seed.restless_after = 60.0f + 120.0f * next_f32(rng);
    seed.vel = {20.0f * s, 10.0f * s};
    seed.age = 0.0f;  // fades in
    seeds.push_back(seed);
  }
}

float SeedField::pile_height(std::uint64_t surface, float x) const {
  float h = 0.0f;
  for (const PileEntry& e : piles) {
    if (e.surface == surface) h = std::max(h, tent(e, x));
  }
  return h;
}

void SeedField::update(const SeedStep& step, const Scene& scene, std::uint64_t& rng) {
  const float dt = step.dt;
  const float s = scene.scale;
  const float g = step.gust;
  const double k = step.clock;

  piles.clear();
  for (const Seed& seed : seeds) {
    if (seed.landed != 0) piles.push_back({seed.surface, seed.anchor_x + seed.offset_x, seed.pile, seed.size});
  }
  sprouts.clear();

  const float rock_angle = periodic_angle(1.1, k);
  const float spin_angle = periodic_angle(1.6, k);
  const float gale = 26.0f * drifting_noise1(0.0f, 0.05 * k, 11, 3) + 16.0f + 120.0f * g;
  const float wind_blend = 1.0f - std::exp(-WIND_RESPONSE * dt);
  const float cursor_speed = length(scene.cursor_velocity);
  const bool blowing_cursor = scene.cursor_present && cursor_speed > CURSOR_BLOW_SPEED * s;
  const bool sweeping_cursor = scene.cursor_present && cursor_speed > CURSOR_SWEEP_SPEED * s;

  for (std::size_t i = 0; i < seeds.size(); ++i) {
    Seed& seed = seeds[i];
    seed.age += dt;
    if (seed.landed != 0) {
      seed.ground_time += dt;
      seed.rot = 0.08f * std::sin(rock_angle + seed.phase);
      const float x = seed.anchor_x + seed.offset_x;

      if (seed.surface == FLOOR_ID && seed.pile < 1.0f &&
          seed.ground_time > SPROUT_DELAY + std::fmod(seed.phase, SPROUT_SPREAD)) {
        sprouts.push_back({x, i});
        seed.age = -1.0f;
        continue;
      }

      Rect owner;
      bool dislodged = !surface_rect(scene, seed.surface, owner) ||
                       std::abs(owner.x - seed.anchor_x) > ANCHOR_TOLERANCE ||
                       std::abs(owner.y - seed.anchor_y) > ANCHOR_TOLERANCE;
      if (!dislodged) dislodged = !on_visible_ledge(scene, seed.surface, x);

      bool unsupported = false;
      if (seed.pile > 0.5f) {
        float under = 0.0f;
        for (const PileEntry& e : piles) {
          if (e.surface == seed.surface && e.pile < seed.pile - 0.25f) under = std::max(under, tent(e, x));
        }
        unsupported = under < seed.pile - 1.5f;
      }

      const Vec2 to_cursor = seed.pos - scene.cursor;
      if (dislodged) {
        const Vec2 push = inherited_push(scene, seed.surface, dt, s);
        take_off(seed, push + kick(s, rng));
      } else if (unsupported) {
        take_off(seed, {0.0f, 30.0f * s});
      } else if (blowing_cursor && length(to_cursor) <= CURSOR_BLOW_RADIUS * s) {
        const Vec2 c = shortened(scene.cursor_velocity * 0.3f - Vec2{0.0f, 60.0f * s}, MAX_PUSH * s);
        take_off(seed, c + kick(s, rng));
      } else {
        const float lift = seed.pile <= 0.5f ? GUST_LIFT_ON_EDGE : GUST_LIFT_ON_PILE;
        if (next_f32(rng) < dt * g * lift) {
          take_off(seed, Vec2{60.0f * s, 0.0f} + kick(s, rng));
        } else if (seed.ground_time > seed.restless_after && next_f32(rng) < RESTLESS_RATE * dt) {
          take_off(seed, Vec2{60.0f * s, 0.0f} + kick(s, rng));
        }
      }
    } else {
      const float n = drifting_noise1(seed.pos.y / (300.0f * s), 0.02 * k, 5, 2);
      const float wind_x = gale + 20.0f * (n - 0.5f);
      const float wind_y = -28.0f * g + 6.0f * (n - 0.5f);
      const Vec2 wander{drifting_noise1(seed.phase, 0.7 * k, 3, 2) - 0.5f,
                        drifting_noise1(1.3f * seed.phase, 0.9 * k, 9, 2) - 0.5f};
      const Vec2 target = Vec2{wind_x, wind_y + 22.0f} * s + wander * (60.0f * s);
      seed.vel = seed.vel + (target - seed.vel) * wind_blend;
      const float foot_before = seed.pos.y + FOOT * seed.size;
      seed.pos = seed.pos + seed.vel * dt;
      const float foot_after = seed.pos.y + FOOT * seed.size;
      seed.rot = 0.3f * std::sin(seed.phase + spin_angle) + std::clamp(seed.vel.x / (400.0f * s), -0.6f, 0.6f);

      if (seed.vel.y > 0.0f && g < NO_GUST_LANDING) {
        const float x = seed.pos.x;
        for (const EdgeSpan& ledge : scene.ledges) {
          if (!(ledge.x0 <= x && x <= ledge.x1)) continue;
          Rect owner;
          if (!surface_rect(scene, ledge.id, owner)) continue;  // an owner that is gone carries nothing
          const float p = pile_height(ledge.id, x);
          const float surface = owner.y + corner_drop(owner, scene.corner_radius, x) - p;
          if (foot_before <= surface && surface <= foot_after && p < MAX_PILE * s) {
            seed.landed = 1;
            seed.vel = {};
            seed.ground_time = 0.0f;
            seed.anchor_x = owner.x;
            seed.anchor_y = owner.y;
            seed.offset_x = x - owner.x;
            seed.pile = p;
            seed.surface = ledge.id;
            seed.pos.y = surface - FOOT * seed.size;
            break;
          }
        }
      }
    }

    if (sweeping_cursor) {
      const Vec2 away = seed.pos - scene.cursor;
      const float d = length(away);
      if (d < CURSOR_SWEEP_RADIUS * s) {
        if (seed.landed != 0) {
          seed.landed = 0;
          seed.ground_time = 0.0f;
        }
        // A seed right under the cursor is pushed along the cursor's path only.
        const Vec2 radial = d > 0.0f ? away * (0.6f / d) : Vec2{};
        const Vec2 u = unit(radial + unit(scene.cursor_velocity) * 0.4f);
        seed.vel = seed.vel + u * (cursor_speed * 0.12f * (1.0f - d / (CURSOR_SWEEP_RADIUS * s)));
        seed.vel = shortened(seed.vel, MAX_SWEEP_SPEED * s);
      }
    }
  }
}

void SeedField::relaunch(std::size_t index, float scale, std::uint64_t& rng) {
  Seed& seed = seeds[index];
  seed.landed = 0;
  seed.age = 2.0f;
  seed.ground_time = 0.0f;
  const float vx = (15.0f + 60.0f * next_f32(rng)) * scale;
  const float vy = -(70.0f + 80.0f * next_f32(rng)) * scale;
  seed.vel = {vx, vy};
}

void SeedField::remove_marked() {
  std::erase_if(seeds, [](const Seed& seed) { return seed.age < 0.0f; });
}

void SeedField::burst(const std::vector<Vec2>& points, float scale, std::uint64_t& rng) {
  constexpr int SEEDS_PER_BALL = 5;
  const float s = scale;
  for (const Vec2& at : points) {
    for (int n = 0; n < SEEDS_PER_BALL && seeds.size() < MAX_SEEDS; ++n) {
      Seed seed = new_seed((9.0f + 5.0f * next_f32(rng)) * s);
      seed.pos.x = at.x + (12.0f * next_f32(rng) - 6.0f) * s;
      seed.pos.y = at.y + (10.0f * next_f32(rng) - 6.0f) * s;
      seed.vel.x = (20.0f + 70.0f * next_f32(rng)) * s;
      seed.vel.y = -(60.0f + 80.0f * next_f32(rng)) * s;
      seed.phase = 100.0f * next_f32(rng);
      seed.restless_after = 60.0f + 120.0f * next_f32(rng);
      seed.age = 0.5f;
      seeds.push_back(seed);
    }
  }
}

void SeedField::drop_outside(const Scene& scene) {
  const float s = scene.scale;
  std::erase_if(seeds, [&](const Seed& seed) {
    const bool inside = -150.0f * s < seed.pos.x && seed.pos.x < scene.width + 60.0f * s &&
                        -250.0f * s < seed.pos.y && seed.pos.y < scene.height + 60.0f * s;
    return !inside;
  });
}

void SeedField::render(const Scene& scene, FrameOutput& out) const {
  for (const Seed& seed : seeds) {
    Instance inst;
    inst.pos = seed.pos;
    inst.size = seed.size;
    inst.rot = seed.rot;
    inst.color = {1.0f, 0.985f, 0.95f, 0.95f * std::min(seed.age / 1.5f, 1.0f)};
    inst.shape = shape::SEED;
    inst.seed = seed.phase;
    inst.aux = 0.0f;
    inst.layer = LAYER_FREE;
    if (seed.landed != 0 && seed.surface == DOCK_ID) {
      inst.layer = LAYER_DOCK;
    } else if (seed.landed != 0 && seed.surface != FLOOR_ID) {
      for (std::size_t w = 0; w < scene.windows.size(); ++w) {
        if (scene.windows[w].id == seed.surface) {
          inst.layer = layer_of_window_index(w);
          break;
        }
      }
    }
    out.instances.push_back(inst);
  }
}

}  // namespace nivora
