#include "nivora/core/effects/tide_water.h"

#include <algorithm>
#include <cmath>

#include "nivora/core/grid.h"

namespace nivora {
namespace {

// Windows whose bottom edge comes lower than this above the layer bottom stand in the beach.
constexpr float BEACH_ZONE = 70.0f;
// A taskbar at least this share of the layer width is a floor, not an obstacle.
constexpr float FULL_WIDTH_DOCK = 0.9f;
constexpr float DOCK_BOTTOM_SLACK = 2.0f;  // pixels, unscaled

// Windows entering the water.
constexpr float WINDOW_WATER_MARGIN = 10.0f;  // counts as in the water this far above the level
constexpr float WINDOW_PUSH_PER_SPEED = 0.15f;
constexpr float WINDOW_PUSH_MAX = 500.0f;
constexpr float WINDOW_PUSH_SHARE = 0.5f;
constexpr float WINDOW_SPLASH_SPEED = 200.0f;
constexpr int WINDOW_PUSH_REACH = 2;  // columns either side of an edge
constexpr int WINDOW_SPLASH_COUNT = 4;
constexpr float WINDOW_SPLASH_LIFT = 0.9f;

// The cursor in the water.
constexpr float CURSOR_SURFACE_SLACK = 3.0f;
constexpr float CURSOR_RESTING_SPEED = 40.0f;
constexpr float CURSOR_RACING_SPEED = 900.0f;
constexpr float CURSOR_PUSH_PER_SPEED = 0.25f;
constexpr float CURSOR_PUSH_BASE = 90.0f;
constexpr float CURSOR_PUSH_MAX = 600.0f;
constexpr float CURSOR_SIDE_SHARE = 0.5f;
constexpr int CURSOR_SPLASH_COUNT = 5;

// Column springs: wave speed in logical pixels per second, damping and the pull back to rest.
constexpr float WAVE_SPEED = 170.0f;
constexpr float WAVE_DAMPING = 1.6f;
constexpr float WAVE_RESTORE = 4.0f;

// Breakers.
constexpr float BREAKER_HEIGHT = 7.0f;
constexpr float BREAKER_REST_MIN = 1.2f;
constexpr float BREAKER_REST_SPREAD = 1.4f;

// Droplets.
constexpr float DROPLET_GRAVITY = 900.0f;
constexpr float DROPLET_BELOW_BOTTOM = 10.0f;  // pixels, unscaled
constexpr float DROPLET_OPACITY = 0.85f;
constexpr float DROPLET_SEED_PER_LIFE = 13.0f;

// The surge.
constexpr float SURGE_START_OFFSET = 150.0f;
constexpr float SURGE_END_OFFSET = 200.0f;
constexpr float SURGE_SPEED = 260.0f;
constexpr float SURGE_REACH = 40.0f;
constexpr float SURGE_WASH_CHANCE = 0.85f;
constexpr float SURGE_SPLASH_CHANCE = 0.8f;
constexpr int SURGE_SPLASH_COUNT = 3;
constexpr float SURGE_SPLASH_LIFT = 1.3f;
constexpr float SURGE_CRAB_HIDE = 4.0f;
constexpr float SURGE_REST_MIN = 120.0f;
constexpr float SURGE_REST_SPREAD = 120.0f;
constexpr float SURGE_FULL_BEACH_TENTHS = 8.0f;

// Tide pass.
constexpr float PASS_INTENSITY_BASE = 0.6f;
constexpr float PASS_INTENSITY_SHARE = 0.4f;

float sign_of(float v) { return v > 0.0f ? 1.0f : (v < 0.0f ? -1.0f : 0.0f); }

struct ColumnRange {
  std::size_t first;
  std::size_t last;
};

ColumnRange around(const TideState& tide, std::size_t centre, int reach) {
  const auto c = static_cast<long long>(centre);
  const auto last = static_cast<long long>(tide.columns()) - 1;
  return {static_cast<std::size_t>(std::max(0LL, c - reach)), static_cast<std::size_t>(std::min(last, c + reach))};
}

bool column_blocked(float x, const Scene& scene, float beach_top, float dock_bottom_min, float dock_max_width) {
  for (const SceneWindow& w : scene.windows) {
    if (w.y + w.h > beach_top && w.x <= x && x <= w.x + w.w) return true;
  }
  const Rect& d = scene.dock;
  return scene.dock_present && d.y + d.h >= dock_bottom_min && d.w < dock_max_width && d.x <= x && x <= d.x + d.w;
}

}  // namespace

void update_dry_columns(TideState& tide, const Scene& scene) {
  const float beach_top = scene.height - BEACH_ZONE * scene.scale;
  const float dock_bottom_min = scene.height - DOCK_BOTTOM_SLACK;
  const float dock_max_width = FULL_WIDTH_DOCK * scene.width;
  for (std::size_t i = 0; i < tide.columns(); ++i) {
    tide.dry[i] = column_blocked(tide.column_x(i), scene, beach_top, dock_bottom_min, dock_max_width) ? 1 : 0;
  }
}

void push_from_moved_windows(TideState& tide, float dt, const Scene& scene) {
  if (tide.columns() == 0) return;
  const float s = tide.scale;
  const float h = tide.height;
  for (const WindowChange& change : scene.changes) {
    if (change.kind != WINDOW_MOVED) continue;
    const float in_water = h - tide.level - WINDOW_WATER_MARGIN * s;
    const Rect& o = change.old_rect;
    const Rect& n = change.new_rect;
    if (n.y + n.h < in_water && o.y + o.h < in_water) continue;
    const float v = std::hypot(n.x - o.x, n.y - o.y) / std::max(dt, 0.001f);
    const float push = WINDOW_PUSH_SHARE * std::min(WINDOW_PUSH_PER_SPEED * v, WINDOW_PUSH_MAX * s);
    for (const float edge : {o.x, o.x + o.w, n.x, n.x + n.w}) {
      const std::size_t c = tide.column_of(edge);
      const ColumnRange r = around(tide, c, WINDOW_PUSH_REACH);
      for (std::size_t i = r.first; i <= r.last; ++i) tide.wave_vel[i] -= push;
      if (v > WINDOW_SPLASH_SPEED * s) {
        tide.splash(edge, h - std::max(tide.water_at(c), tide.level), 1.0f, WINDOW_SPLASH_COUNT, WINDOW_SPLASH_LIFT);
      }
    }
  }
}

void stir_with_cursor(TideState& tide, const Scene& scene) {
  if (!scene.cursor_present || tide.columns() == 0) {
    tide.cursor_in_water = false;
    return;
  }
  const float s = tide.scale;
  const std::size_t c = tide.column_of(scene.cursor.x);
  const float water = tide.water_at(c);
  const bool in_water = !tide.is_dry(c) && scene.cursor.y >= tide.height - water - CURSOR_SURFACE_SLACK * s;
  if (!in_water) {
    tide.cursor_in_water = false;
    return;
  }
  const float v = std::hypot(scene.cursor_velocity.x, scene.cursor_velocity.y);
  // A slow cursor resting in the water stops disturbing it.
  if (!(v <= CURSOR_RESTING_SPEED * s && tide.cursor_in_water)) {
    const float push = std::min(CURSOR_PUSH_PER_SPEED * v + CURSOR_PUSH_BASE * s, CURSOR_PUSH_MAX * s);
    const ColumnRange r = around(tide, c, 2);
    for (std::size_t i = r.first; i <= r.last; ++i) {
      if (tide.is_dry(i)) continue;
      tide.wave_vel[i] -= (i == c ? 1.0f : CURSOR_SIDE_SHARE) * push;
    }
  }
  if (v > CURSOR_RACING_SPEED * s || !tide.cursor_in_water) {
    tide.splash(scene.cursor.x, tide.height - water, sign_of(scene.cursor_velocity.x), CURSOR_SPLASH_COUNT, 1.0f);
  }
  tide.cursor_in_water = true;
}

void propagate_waves(TideState& tide, float dt) {
  const std::size_t n = tide.columns();
  const float half = dt * 0.5f;
  const float k = (WAVE_SPEED * tide.scale / tide.spacing) * (WAVE_SPEED * tide.scale / tide.spacing);
  std::vector<float>& wave = tide.wave;
  std::vector<float>& vel = tide.wave_vel;
  for (int pass = 0; pass < 2; ++pass) {
    for (std::size_t i = 0; i < n; ++i) {
      if (tide.is_dry(i)) {
        wave[i] = 0.0f;
        vel[i] = 0.0f;
        continue;
      }
      // A dry or missing neighbour reflects: it reads as this column's own value.
      const float left = (i > 0 && !tide.is_dry(i - 1)) ? wave[i - 1] : wave[i];
      const float right = (i + 1 < n && !tide.is_dry(i + 1)) ? wave[i + 1] : wave[i];
      vel[i] += (k * (left + right - 2.0f * wave[i]) - WAVE_DAMPING * vel[i] - WAVE_RESTORE * wave[i]) * half;
    }
    for (std::size_t i = 0; i < n; ++i) {
      wave[i] = std::clamp(wave[i] + vel[i] * half, -tide.level, tide.band - tide.level);
    }
  }
}

void throw_breakers(TideState& tide, float dt) {
  const std::size_t n = tide.columns();
  const float threshold = tide.swell_strength() * BREAKER_HEIGHT * tide.scale + tide.level;
  const auto count = static_cast<int>(std::floor(6.0f * tide.intensity + 4.0f));
  for (std::size_t i = 0; i < n; ++i) {
    float& timer = tide.breaker_timer[i];
    timer = std::max(0.0f, timer - dt);
    if (timer > 0.0f || tide.is_dry(i)) continue;
    const bool left_dry = i > 0 && tide.is_dry(i - 1);
    const bool right_dry = i + 1 < n && tide.is_dry(i + 1);
    if (!left_dry && !right_dry) continue;
    const float water = tide.water_at(i);
    if (water <= threshold) continue;
    tide.splash(tide.column_x(i), tide.height - water, left_dry ? 1.0f : -1.0f, count, 1.0f);
    timer = BREAKER_REST_MIN + BREAKER_REST_SPREAD * tide.random_unit();
  }
}

void move_droplets(TideState& tide, float dt) {
  const float gravity = DROPLET_GRAVITY * tide.scale;
  const float floor_y = tide.height + DROPLET_BELOW_BOTTOM;
  for (TideDroplet& d : tide.droplets) {
    d.vel.y += gravity * dt;
    d.pos.x += d.vel.x * dt;
    d.pos.y += d.vel.y * dt;
    d.life -= dt;
  }
  std::erase_if(tide.droplets, [&](const TideDroplet& d) { return d.life <= 0.0f || d.pos.y >= floor_y; });
}

void advance_surge(TideState& tide, float dt) {
  const float s = tide.scale;
  if (!tide.surge_active) {
    // Never below 0: a beach that stays thin for weeks must not wind the timer down forever.
    tide.surge_timer = std::max(0.0f, tide.surge_timer - dt);
    const auto full = static_cast<std::size_t>(
        std::floor(SURGE_FULL_BEACH_TENTHS * static_cast<float>(tide.object_limit()) / 10.0f));
    if (tide.surge_timer > 0.0f || tide.unwashed_objects() < full) return;
    tide.surge_active = true;
    if (tide.random_unit() < 0.5f) {
      tide.surge_x = -SURGE_START_OFFSET * s;
      tide.surge_dir = 1.0f;
    } else {
      tide.surge_x = tide.width + SURGE_START_OFFSET * s;
      tide.surge_dir = -1.0f;
    }
    return;
  }
  tide.surge_x += SURGE_SPEED * tide.surge_dir * s * dt;
  const float reach = SURGE_REACH * s;
  for (BeachObject& o : tide.objects) {
    if (o.washed || std::fabs(o.x - tide.surge_x) > reach) continue;
    if (tide.random_unit() < SURGE_WASH_CHANCE) o.washed = true;
  }
  if (tide.crab && std::fabs(tide.crab->x - tide.surge_x) <= reach && tide.crab->hide <= 0.0f) {
    tide.crab->hide = SURGE_CRAB_HIDE;
  }
  if (tide.columns() > 0) {
    const std::size_t c = tide.column_of(std::clamp(tide.surge_x, 0.0f, tide.width));
    if (!tide.is_dry(c) && tide.random_unit() < SURGE_SPLASH_CHANCE) {
      tide.splash(tide.surge_x, tide.height - tide.water_at(c), tide.surge_dir, SURGE_SPLASH_COUNT, SURGE_SPLASH_LIFT);
    }
  }
  const float end = SURGE_END_OFFSET * s;
  if ((tide.surge_dir > 0.0f && tide.surge_x > tide.width + end) || (tide.surge_dir < 0.0f && tide.surge_x < -end)) {
    tide.surge_active = false;
    tide.surge_timer = SURGE_REST_MIN + SURGE_REST_SPREAD * tide.random_unit();
  }
}

void render_water(const TideState& tide, FrameOutput& out) {
  const std::size_t n = tide.columns();
  out.pass = PASS_TIDE;
  out.params[frame_param::INTENSITY] = PASS_INTENSITY_BASE + PASS_INTENSITY_SHARE * tide.intensity;
  out.params[frame_param::tide::BAND] = tide.band;
  out.params[frame_param::tide::SPACING] = tide.spacing;
  out.grid_cols = static_cast<std::uint32_t>(n);
  out.grid_rows = tide_grid::ROWS;
  out.grid.resize(tide_grid::ROWS * n);
  for (std::size_t i = 0; i < n; ++i) {
    out.grid[tide_grid::WATER_ROW * n + i] = grid_byte(tide.water_at(i) / tide.band);
    out.grid[tide_grid::SAND_ROW * n + i] = grid_byte(tide.is_dry(i) ? 0.0f : tide.sand[i] / tide.band);
  }
}

void render_droplets(const TideState& tide, FrameOutput& out) {
  for (const TideDroplet& d : tide.droplets) {
    Instance inst;
    inst.pos = d.pos;
    inst.size = d.size;
    inst.color = {1.0f, 1.0f, 1.0f, DROPLET_OPACITY * std::clamp(d.life / d.max_life, 0.0f, 1.0f)};
    inst.shape = shape::DROPLET;
    inst.seed = DROPLET_SEED_PER_LIFE * d.max_life;
    inst.layer = LAYER_FREE;
    out.instances.push_back(inst);
  }
}

}  // namespace nivora
