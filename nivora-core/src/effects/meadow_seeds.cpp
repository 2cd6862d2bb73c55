#include "nivora/core/effects/meadow_seeds.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "nivora/core/effects/meadow_time.h"
#include "nivora/core/rng.h"

namespace nivora {
namespace {

// A noise stream that drifts with the clock: its rate (per second), seed and octaves.
struct NoiseDrift {
  double rate;
  std::uint32_t seed;
  int octaves;
};

// The dandelion seeds' tuning; sizes, distances and speeds in logical pixels
// (times the layer scale), times in seconds.
struct SeedTuning {
  // Seed target: 150 seeds on a 1440 × 900 logical layer, scaled by area within limits.
  static constexpr float REFERENCE_AREA = 1440.0f * 900.0f;
  static constexpr float TARGET_PER_REFERENCE = 150.0f;
  static constexpr float MIN_AREA_FACTOR = 0.4f;
  static constexpr float MAX_AREA_FACTOR = 2.5f;
  static constexpr std::uint64_t MIN_TARGET = 50;
  // The live goal is this share of the target at no intensity, the second more at full.
  static constexpr float GOAL_SHARE = 0.25f;
  static constexpr float GOAL_SHARE_PER_INTENSITY = 0.75f;
  // Landed seeds count this share (in tenths) towards the goal, so some stay airborne.
  static constexpr std::uint64_t LANDED_TENTHS = 3;
  static constexpr float SPAWN_RATE_PER_GOAL = 0.1f;

  // A new seed: size (half height) + up to SIZE_RANGE, a noise phase in [0, PHASE_RANGE),
  // restless after RESTLESS_MIN + up to RESTLESS_RANGE on the ground, drifting right and down.
  static constexpr float SIZE = 9.0f;
  static constexpr float SIZE_RANGE = 5.0f;
  static constexpr float PHASE_RANGE = 100.0f;
  static constexpr float RESTLESS_MIN = 60.0f;
  static constexpr float RESTLESS_RANGE = 120.0f;
  static constexpr Vec2 START_VELOCITY = {20.0f, 10.0f};
  // Seeds fade in over their first FADE_IN seconds; scattered and relaunched ones
  // start at SHOWN_AGE, past the fade, and show fully at once.
  static constexpr float FADE_IN = 1.5f;
  static constexpr float SHOWN_AGE = 2.0f;
  static constexpr float OPACITY = 0.95f;
  static constexpr Rgba COLOUR = {1.0f, 0.985f, 0.95f, 1.0f};

  // Scattered seeds fill the upper share of the layer.
  static constexpr float SCATTER_HEIGHT = 0.85f;
  // Spawned seeds enter at the left edge with this chance, somewhere from a little
  // above the top down the given share of the height; otherwise over the left part
  // of the top edge. Either way this many sizes outside.
  static constexpr float LEFT_ENTRY_CHANCE = 0.65f;
  static constexpr float LEFT_ENTRY_SPAN = 0.8f;
  static constexpr float LEFT_ENTRY_ABOVE = 0.05f;
  static constexpr float TOP_ENTRY_SPAN = 0.8f;
  static constexpr float ENTRY_OUTSIDE = 2.0f;

  // A seed's foot lies this share of its size below its centre.
  static constexpr float FOOT = 0.88f;
  static constexpr float MAX_PILE = 70.0f;
  static constexpr float PILE_REACH = 0.9f;  // a landed seed's tent reaches this share of its size each side
  static constexpr float ANCHOR_TOLERANCE = 0.5f;
  static constexpr float NO_GUST_LANDING = 0.3f;  // no seed lands while a gust is at least this strong
  // A seed higher than PILED sits on others; it needs one at least SUPPORT_STEP lower
  // under it whose tent reaches within SUPPORT_GAP of it, or it falls at UNSUPPORTED_FALL.
  static constexpr float PILED = 0.5f;
  static constexpr float SUPPORT_STEP = 0.25f;
  static constexpr float SUPPORT_GAP = 1.5f;
  static constexpr float UNSUPPORTED_FALL = 30.0f;

  // Floor seeds off any pile sprout after the delay plus a share of the spread.
  static constexpr float SPROUT_MAX_PILE = 1.0f;
  static constexpr float SPROUT_DELAY = 15.0f;
  static constexpr float SPROUT_SPREAD = 20.0f;

  // Taking off: a random kick of KICK_X_RANGE to the right less KICK_X_BACK, and
  // KICK_LIFT + up to KICK_LIFT_RANGE up, on top of what sets the seed off.
  static constexpr float KICK_X_RANGE = 60.0f;
  static constexpr float KICK_X_BACK = 25.0f;
  static constexpr float KICK_LIFT = 70.0f;
  static constexpr float KICK_LIFT_RANGE = 80.0f;
  static constexpr float PUSH_SHARE = 0.35f;  // of a dragged window's velocity
  static constexpr float MAX_PUSH = 500.0f;
  static constexpr float SHORTEST_STEP = 0.001f;  // seconds: a drag over no time pushes as over this
  static constexpr float CURSOR_BLOW_SPEED = 120.0f;
  static constexpr float CURSOR_BLOW_RADIUS = 50.0f;
  static constexpr float CURSOR_BLOW_CARRY = 0.3f;  // of the cursor's velocity
  static constexpr float CURSOR_BLOW_LIFT = 60.0f;
  static constexpr float GUST_LIFT_ON_EDGE = 0.08f;  // chance per second at full gust
  static constexpr float GUST_LIFT_ON_PILE = 0.25f;
  static constexpr float RESTLESS_RATE = 0.15f;  // chance per second once restless
  static constexpr float BLOWN_OFF = 60.0f;      // to the right, by a gust or restlessness

  // A fast cursor sweeps seeds within its radius out of its way, away from it and
  // along its path, and never faster than MAX_SWEEP_SPEED.
  static constexpr float CURSOR_SWEEP_SPEED = 1000.0f;
  static constexpr float CURSOR_SWEEP_RADIUS = 170.0f;
  static constexpr float SWEEP_AWAY = 0.6f;
  static constexpr float SWEEP_ALONG = 0.4f;
  static constexpr float SWEEP_SHARE = 0.12f;  // of the cursor's speed, at its centre
  static constexpr float MAX_SWEEP_SPEED = 900.0f;

  // Landed seeds rock, flying ones spin, at these rates (radians per second).
  static constexpr double ROCK_RATE = 1.1;
  static constexpr double SPIN_RATE = 1.6;
  static constexpr float ROCK = 0.08f;  // radians
  static constexpr float SPIN = 0.3f;   // radians
  // Flying seeds lean with their sideways speed: one radian per TILT_SPEED, up to MAX_TILT.
  static constexpr float TILT_SPEED = 400.0f;
  static constexpr float MAX_TILT = 0.6f;

  // The wind: a gale of GALE + up to GALE_NOISE, GALE_PER_GUST more at full gust,
  // varying by WIND_X_NOISE / WIND_Y_NOISE over bands of WIND_BAND in height; gusts
  // lift seeds by GUST_UPDRAFT, they sink at SINK and wander by up to WANDER.
  static constexpr NoiseDrift GALE_DRIFT = {0.05, 11, 3};
  static constexpr float GALE = 16.0f;
  static constexpr float GALE_NOISE = 26.0f;
  static constexpr float GALE_PER_GUST = 120.0f;
  static constexpr NoiseDrift BAND_DRIFT = {0.02, 5, 2};
  static constexpr float WIND_BAND = 300.0f;
  static constexpr float WIND_X_NOISE = 20.0f;
  static constexpr float WIND_Y_NOISE = 6.0f;
  static constexpr float GUST_UPDRAFT = 28.0f;
  static constexpr float SINK = 22.0f;
  static constexpr NoiseDrift WANDER_X_DRIFT = {0.7, 3, 2};
  static constexpr NoiseDrift WANDER_Y_DRIFT = {0.9, 9, 2};
  static constexpr float WANDER_Y_PHASE = 1.3f;  // the y wander reads the noise elsewhere
  static constexpr float WANDER = 60.0f;
  static constexpr float WIND_RESPONSE = 1.6f;  // per second

  // Gusts: a wait of GUST_WAIT + up to GUST_WAIT_RANGE, then a gust of GUST_LENGTH + up to GUST_LENGTH_RANGE.
  static constexpr float GUST_WAIT = 6.0f;
  static constexpr float GUST_WAIT_RANGE = 8.0f;
  static constexpr float GUST_LENGTH = 1.8f;
  static constexpr float GUST_LENGTH_RANGE = 1.4f;

  // A sprouted seed with no room for a flower flies again: RELAUNCH_X + up to
  // RELAUNCH_X_RANGE to the right, RELAUNCH_LIFT + up to RELAUNCH_LIFT_RANGE up.
  static constexpr float RELAUNCH_X = 15.0f;
  static constexpr float RELAUNCH_X_RANGE = 60.0f;
  static constexpr float RELAUNCH_LIFT = 70.0f;
  static constexpr float RELAUNCH_LIFT_RANGE = 80.0f;

  // A bursting seed ball: seeds spread over a box around it (range, less the offset),
  // puff right and up, and start partly faded in.
  static constexpr int SEEDS_PER_BALL = 5;
  static constexpr Vec2 BURST_SPREAD = {12.0f, 10.0f};
  static constexpr Vec2 BURST_OFFSET = {6.0f, 6.0f};
  static constexpr float BURST_X = 20.0f;
  static constexpr float BURST_X_RANGE = 70.0f;
  static constexpr float BURST_LIFT = 60.0f;
  static constexpr float BURST_LIFT_RANGE = 80.0f;
  static constexpr float BURST_AGE = 0.5f;

  // Seeds this far off the layer are forgotten; more room left and above, where they enter.
  static constexpr float GONE_LEFT = 150.0f;
  static constexpr float GONE_ABOVE = 250.0f;
  static constexpr float GONE_RIGHT = 60.0f;
  static constexpr float GONE_BELOW = 60.0f;
};
using T = SeedTuning;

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

float drift_noise(const NoiseDrift& drift, float offset, double clock) {
  return drifting_noise1(offset, drift.rate * clock, drift.seed, drift.octaves);
}

float tent(const PileEntry& e, float x) {
  const float reach = T::PILE_REACH * e.size;
  const float dx = std::abs(e.x - x);
  return dx < reach ? e.pile + 0.5f * e.size * (1.0f - dx / reach) : 0.0f;
}

float pile_at(const std::vector<PileEntry>& piles, std::uint64_t surface, float x) {
  float h = 0.0f;
  for (const PileEntry& e : piles) {
    if (e.surface == surface) h = std::max(h, tent(e, x));
  }
  return h;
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
  const float kx = (T::KICK_X_RANGE * next_f32(rng) - T::KICK_X_BACK) * s;
  const float ky = -(T::KICK_LIFT_RANGE * next_f32(rng) + T::KICK_LIFT) * s;
  return {kx, ky};
}

// The push a seed inherits from the window it sat on, if that window was dragged.
Vec2 inherited_push(const Scene& scene, std::uint64_t surface, float dt, float s) {
  for (const WindowChange& c : scene.changes) {
    if (c.id != surface || c.kind != WINDOW_MOVED) continue;
    const Vec2 moved{c.new_rect.x - c.old_rect.x, c.new_rect.y - c.old_rect.y};
    return shortened(moved * (T::PUSH_SHARE / std::max(dt, T::SHORTEST_STEP)), T::MAX_PUSH * s);
  }
  return {};
}

void take_off(Seed& seed, Vec2 vel) {
  seed.vel = vel;
  seed.landed = 0;
  seed.ground_time = 0.0f;
}

// A new seed of a random size; its place and motion are the caller's.
Seed new_seed(float s, std::uint64_t& rng) {
  Seed seed;
  seed.size = (T::SIZE + T::SIZE_RANGE * next_f32(rng)) * s;
  return seed;
}

// The noise phase and patience on the ground every new seed draws.
void draw_character(Seed& seed, std::uint64_t& rng) {
  seed.phase = T::PHASE_RANGE * next_f32(rng);
  seed.restless_after = T::RESTLESS_MIN + T::RESTLESS_RANGE * next_f32(rng);
}

// What every seed's step shares: the step, the clock's angles, the gale and the cursor.
struct SeedWeather {
  float dt = 0.0f;
  float s = 1.0f;
  float gust = 0.0f;
  double clock = 0.0;
  float rock_angle = 0.0f;
  float spin_angle = 0.0f;
  float gale = 0.0f;
  float wind_blend = 0.0f;
  float cursor_speed = 0.0f;
  bool blowing_cursor = false;
  bool sweeping_cursor = false;
};

SeedWeather weather_for(const SeedStep& step, const Scene& scene) {
  SeedWeather w;
  w.dt = step.dt;
  w.s = scene.scale;
  w.gust = step.gust;
  w.clock = step.clock;
  w.rock_angle = periodic_angle(T::ROCK_RATE, w.clock);
  w.spin_angle = periodic_angle(T::SPIN_RATE, w.clock);
  w.gale = T::GALE_NOISE * drift_noise(T::GALE_DRIFT, 0.0f, w.clock) + T::GALE + T::GALE_PER_GUST * w.gust;
  w.wind_blend = 1.0f - std::exp(-T::WIND_RESPONSE * w.dt);
  w.cursor_speed = length(scene.cursor_velocity);
  w.blowing_cursor = scene.cursor_present && w.cursor_speed > T::CURSOR_BLOW_SPEED * w.s;
  w.sweeping_cursor = scene.cursor_present && w.cursor_speed > T::CURSOR_SWEEP_SPEED * w.s;
  return w;
}

float landed_x(const Seed& seed) { return seed.anchor_x + seed.offset_x; }

// A floor seed off any pile sprouts once it lay there long enough.
bool ready_to_sprout(const Seed& seed) {
  return seed.surface == FLOOR_ID && seed.pile < T::SPROUT_MAX_PILE &&
         seed.ground_time > T::SPROUT_DELAY + std::fmod(seed.phase, T::SPROUT_SPREAD);
}

// Its surface went, moved or is no longer visible where the seed lies.
bool dislodged(const Seed& seed, const Scene& scene) {
  Rect owner;
  if (!surface_rect(scene, seed.surface, owner) || std::abs(owner.x - seed.anchor_x) > T::ANCHOR_TOLERANCE ||
      std::abs(owner.y - seed.anchor_y) > T::ANCHOR_TOLERANCE) {
    return true;
  }
  return !on_visible_ledge(scene, seed.surface, landed_x(seed));
}

// A piled seed whose support below went.
bool unsupported(const Seed& seed, const std::vector<PileEntry>& piles) {
  if (!(seed.pile > T::PILED)) return false;
  const float x = landed_x(seed);
  float under = 0.0f;
  for (const PileEntry& e : piles) {
    if (e.surface == seed.surface && e.pile < seed.pile - T::SUPPORT_STEP) under = std::max(under, tent(e, x));
  }
  return under < seed.pile - T::SUPPORT_GAP;
}

// A landed seed takes off when its surface moved, went or is hidden, when the pile
// under it went, when a fast cursor blows past, or by chance in a gust or once restless.
void lift_if_disturbed(Seed& seed, const SeedWeather& w, const std::vector<PileEntry>& piles, const Scene& scene,
                       std::uint64_t& rng) {
  const float s = w.s;
  if (dislodged(seed, scene)) {
    const Vec2 push = inherited_push(scene, seed.surface, w.dt, s);
    take_off(seed, push + kick(s, rng));
  } else if (unsupported(seed, piles)) {
    take_off(seed, {0.0f, T::UNSUPPORTED_FALL * s});
  } else if (w.blowing_cursor && length(seed.pos - scene.cursor) <= T::CURSOR_BLOW_RADIUS * s) {
    const Vec2 c = shortened(scene.cursor_velocity * T::CURSOR_BLOW_CARRY - Vec2{0.0f, T::CURSOR_BLOW_LIFT * s},
                             T::MAX_PUSH * s);
    take_off(seed, c + kick(s, rng));
  } else {
    const float lift = seed.pile <= T::PILED ? T::GUST_LIFT_ON_EDGE : T::GUST_LIFT_ON_PILE;
    if (next_f32(rng) < w.dt * w.gust * lift) {
      take_off(seed, Vec2{T::BLOWN_OFF * s, 0.0f} + kick(s, rng));
    } else if (seed.ground_time > seed.restless_after && next_f32(rng) < T::RESTLESS_RATE * w.dt) {
      take_off(seed, Vec2{T::BLOWN_OFF * s, 0.0f} + kick(s, rng));
    }
  }
}

// Moves a flying seed with the wind and its own wander; returns where its foot was before.
float drift(Seed& seed, const SeedWeather& w) {
  const float s = w.s;
  const float n = drift_noise(T::BAND_DRIFT, seed.pos.y / (T::WIND_BAND * s), w.clock);
  const float wind_x = w.gale + T::WIND_X_NOISE * (n - 0.5f);
  const float wind_y = -T::GUST_UPDRAFT * w.gust + T::WIND_Y_NOISE * (n - 0.5f);
  const Vec2 wander{drift_noise(T::WANDER_X_DRIFT, seed.phase, w.clock) - 0.5f,
                    drift_noise(T::WANDER_Y_DRIFT, T::WANDER_Y_PHASE * seed.phase, w.clock) - 0.5f};
  const Vec2 target = Vec2{wind_x, wind_y + T::SINK} * s + wander * (T::WANDER * s);
  seed.vel = seed.vel + (target - seed.vel) * w.wind_blend;
  const float foot_before = seed.pos.y + T::FOOT * seed.size;
  seed.pos = seed.pos + seed.vel * w.dt;
  seed.rot = T::SPIN * std::sin(seed.phase + w.spin_angle) +
             std::clamp(seed.vel.x / (T::TILT_SPEED * s), -T::MAX_TILT, T::MAX_TILT);
  return foot_before;
}

// Lands a falling seed on the first visible ledge (or pile on it) its foot crossed
// this step, unless a gust blows or the pile there is already as high as piles go.
void land_on_crossed_ledge(Seed& seed, float foot_before, const SeedWeather& w, const std::vector<PileEntry>& piles,
                           const Scene& scene) {
  if (!(seed.vel.y > 0.0f && w.gust < T::NO_GUST_LANDING)) return;
  const float x = seed.pos.x;
  const float foot_after = seed.pos.y + T::FOOT * seed.size;
  for (const EdgeSpan& ledge : scene.ledges) {
    if (!(ledge.x0 <= x && x <= ledge.x1)) continue;
    Rect owner;
    if (!surface_rect(scene, ledge.id, owner)) continue;  // an owner that is gone carries nothing
    const float p = pile_at(piles, ledge.id, x);
    const float surface = owner.y + corner_drop(owner, scene.corner_radius, x) - p;
    if (foot_before <= surface && surface <= foot_after && p < T::MAX_PILE * w.s) {
      seed.landed = 1;
      seed.vel = {};
      seed.ground_time = 0.0f;
      seed.anchor_x = owner.x;
      seed.anchor_y = owner.y;
      seed.offset_x = x - owner.x;
      seed.pile = p;
      seed.surface = ledge.id;
      seed.pos.y = surface - T::FOOT * seed.size;
      return;
    }
  }
}

// A fast cursor sweeps seeds near it out of its way, landed or not.
void sweep_from_cursor(Seed& seed, const SeedWeather& w, const Scene& scene) {
  const float s = w.s;
  const Vec2 away = seed.pos - scene.cursor;
  const float d = length(away);
  if (!(d < T::CURSOR_SWEEP_RADIUS * s)) return;
  if (seed.landed != 0) {
    seed.landed = 0;
    seed.ground_time = 0.0f;
  }
  // A seed right under the cursor is pushed along the cursor's path only.
  const Vec2 radial = d > 0.0f ? away * (T::SWEEP_AWAY / d) : Vec2{};
  const Vec2 u = unit(radial + unit(scene.cursor_velocity) * T::SWEEP_ALONG);
  seed.vel = seed.vel + u * (w.cursor_speed * T::SWEEP_SHARE * (1.0f - d / (T::CURSOR_SWEEP_RADIUS * s)));
  seed.vel = shortened(seed.vel, T::MAX_SWEEP_SPEED * s);
}

}  // namespace

void Gust::step(float dt, std::uint64_t& rng) {
  if (t >= 0.0f) {
    t += dt;
    if (t > len) {
      t = -1.0f;
      wait = T::GUST_WAIT + T::GUST_WAIT_RANGE * next_f32(rng);
    }
  }
  // The wait starts running in the very step a gust ends.
  if (t >= 0.0f) return;
  wait -= dt;
  if (wait <= 0.0f) {
    t = 0.0f;
    len = T::GUST_LENGTH + T::GUST_LENGTH_RANGE * next_f32(rng);
  }
}

float Gust::strength() const {
  return t >= 0.0f ? std::max(0.0f, std::sin(std::numbers::pi_v<float> * t / len)) : 0.0f;
}

std::uint64_t seed_target(const Scene& scene) {
  const float s = scene.scale;
  const float area = (scene.width / s) * (scene.height / s) / T::REFERENCE_AREA;
  // NaN-safe: a degenerate scene gets the smallest factor.
  const float factor = area >= T::MIN_AREA_FACTOR ? std::min(area, T::MAX_AREA_FACTOR) : T::MIN_AREA_FACTOR;
  const auto target = static_cast<std::uint64_t>(std::floor(T::TARGET_PER_REFERENCE * factor));
  return std::clamp<std::uint64_t>(target, T::MIN_TARGET, MAX_SEEDS);
}

std::uint64_t seed_goal(std::uint64_t target, float intensity) {
  return static_cast<std::uint64_t>(
      std::floor(static_cast<float>(target) * (T::GOAL_SHARE + T::GOAL_SHARE_PER_INTENSITY * intensity)));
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
    Seed seed = new_seed(s, rng);
    seed.pos.x = next_f32(rng) * scene.width;
    seed.pos.y = next_f32(rng) * T::SCATTER_HEIGHT * scene.height;
    draw_character(seed, rng);
    seed.vel = T::START_VELOCITY * s;
    seed.age = T::SHOWN_AGE;
    seeds.push_back(seed);
  }
}

void SeedField::spawn(float dt, std::uint64_t goal, const Scene& scene, std::uint64_t& rng) {
  const std::size_t n = seeds.size();
  const std::size_t landed = landed_count();
  if (n - landed + T::LANDED_TENTHS * landed / 10 >= goal || n >= MAX_SEEDS) return;
  spawn_acc += dt * static_cast<float>(goal) * T::SPAWN_RATE_PER_GOAL;
  const float s = scene.scale;
  while (spawn_acc >= 1.0f && seeds.size() < MAX_SEEDS) {
    spawn_acc -= 1.0f;
    Seed seed = new_seed(s, rng);
    if (next_f32(rng) < T::LEFT_ENTRY_CHANCE) {
      seed.pos = {-T::ENTRY_OUTSIDE * seed.size, (T::LEFT_ENTRY_SPAN * next_f32(rng) - T::LEFT_ENTRY_ABOVE) * scene.height};
    } else {
      seed.pos = {T::TOP_ENTRY_SPAN * next_f32(rng) * scene.width, -T::ENTRY_OUTSIDE * seed.size};
    }
    draw_character(seed, rng);
    seed.vel = T::START_VELOCITY * s;
    seed.age = 0.0f;  // fades in
    seeds.push_back(seed);
  }
}

float SeedField::pile_height(std::uint64_t surface, float x) const { return pile_at(piles, surface, x); }

void SeedField::update(const SeedStep& step, const Scene& scene, std::uint64_t& rng) {
  piles.clear();
  for (const Seed& seed : seeds) {
    if (seed.landed != 0) piles.push_back({seed.surface, landed_x(seed), seed.pile, seed.size});
  }
  sprouts.clear();

  const SeedWeather w = weather_for(step, scene);
  for (std::size_t i = 0; i < seeds.size(); ++i) {
    Seed& seed = seeds[i];
    seed.age += w.dt;
    if (seed.landed != 0) {
      seed.ground_time += w.dt;
      seed.rot = T::ROCK * std::sin(w.rock_angle + seed.phase);
      if (ready_to_sprout(seed)) {
        sprouts.push_back({landed_x(seed), i});
        seed.age = -1.0f;
        continue;
      }
      lift_if_disturbed(seed, w, piles, scene, rng);
    } else {
      const float foot_before = drift(seed, w);
      land_on_crossed_ledge(seed, foot_before, w, piles, scene);
    }
    if (w.sweeping_cursor) sweep_from_cursor(seed, w, scene);
  }
}

void SeedField::relaunch(std::size_t index, float scale, std::uint64_t& rng) {
  Seed& seed = seeds[index];
  seed.landed = 0;
  seed.age = T::SHOWN_AGE;
  seed.ground_time = 0.0f;
  const float vx = (T::RELAUNCH_X + T::RELAUNCH_X_RANGE * next_f32(rng)) * scale;
  const float vy = -(T::RELAUNCH_LIFT + T::RELAUNCH_LIFT_RANGE * next_f32(rng)) * scale;
  seed.vel = {vx, vy};
}

void SeedField::remove_marked() {
  std::erase_if(seeds, [](const Seed& seed) { return seed.age < 0.0f; });
}

void SeedField::burst(const std::vector<Vec2>& points, float scale, std::uint64_t& rng) {
  const float s = scale;
  for (const Vec2& at : points) {
    for (int n = 0; n < T::SEEDS_PER_BALL && seeds.size() < MAX_SEEDS; ++n) {
      Seed seed = new_seed(s, rng);
      seed.pos.x = at.x + (T::BURST_SPREAD.x * next_f32(rng) - T::BURST_OFFSET.x) * s;
      seed.pos.y = at.y + (T::BURST_SPREAD.y * next_f32(rng) - T::BURST_OFFSET.y) * s;
      seed.vel.x = (T::BURST_X + T::BURST_X_RANGE * next_f32(rng)) * s;
      seed.vel.y = -(T::BURST_LIFT + T::BURST_LIFT_RANGE * next_f32(rng)) * s;
      draw_character(seed, rng);
      seed.age = T::BURST_AGE;
      seeds.push_back(seed);
    }
  }
}

void SeedField::drop_outside(const Scene& scene) {
  const float s = scene.scale;
  std::erase_if(seeds, [&](const Seed& seed) {
    const bool inside = -T::GONE_LEFT * s < seed.pos.x && seed.pos.x < scene.width + T::GONE_RIGHT * s &&
                        -T::GONE_ABOVE * s < seed.pos.y && seed.pos.y < scene.height + T::GONE_BELOW * s;
    return !inside;
  });
}

void SeedField::render(const Scene& scene, FrameOutput& out) const {
  for (const Seed& seed : seeds) {
    Instance inst;
    inst.pos = seed.pos;
    inst.size = seed.size;
    inst.rot = seed.rot;
    inst.color = T::COLOUR;
    inst.color.a = T::OPACITY * std::min(seed.age / T::FADE_IN, 1.0f);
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
