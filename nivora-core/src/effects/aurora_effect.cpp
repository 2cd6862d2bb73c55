#include "nivora/core/effects/aurora_effect.h"

#include <algorithm>
#include <bit>
#include <cmath>

#include "nivora/core/rng.h"

namespace nivora {
namespace {

// The aurora's own tuning (the embedded frost has its own); distances and speeds
// in logical pixels (times the layer scale), times in seconds.
struct AuroraTuning {
  // The pass draws the curtains at this strength with no intensity, the second more at full.
  static constexpr float PASS_INTENSITY = 0.45f;
  static constexpr float PASS_INTENSITY_SHARE = 0.55f;
  // A cursor this fast stirs the curtains fully.
  static constexpr float CURSOR_FULL_SPEED = 800.0f;

  // The penguin comes by every VISIT_GAP + up to VISIT_GAP_RANGE, entering this far
  // outside one side and leaving once this far outside the other.
  static constexpr float VISIT_GAP = 120.0f;
  static constexpr float VISIT_GAP_RANGE = 120.0f;
  static constexpr float ENTRY_OUTSIDE = 30.0f;
  static constexpr float GONE_OUTSIDE = 40.0f;
  // It slides at SLIDE_SPEED, faster and slower by SLIDE_SWING at SLIDE_SWING_RATE
  // (radians per second), and presses the floor snow it crosses to this share.
  static constexpr float SLIDE_SPEED = 150.0f;
  static constexpr float SLIDE_SWING = 40.0f;
  static constexpr float SLIDE_SWING_RATE = 2.0f;
  static constexpr float SNOW_KEPT = 0.55f;
  // Its size (half height); its centre stands this share of its size above the
  // ground, which is this share of the snow's depth below the snow's top.
  static constexpr float PENGUIN_SIZE = 15.0f;
  static constexpr float PENGUIN_LIFT = 0.55f;
  static constexpr float SNOW_SINK = 0.6f;
  // It rocks by up to WOBBLE radians at WOBBLE_RATE radians per second.
  static constexpr float WOBBLE = 0.06f;
  static constexpr float WOBBLE_RATE = 9.0f;
  static constexpr Rgba PENGUIN_COLOUR = {1.0f, 1.0f, 1.0f, 1.0f};
};
using T = AuroraTuning;

// Orders floats as IEEE totalOrder does (-0 before +0), as signed integers.
std::int32_t total_order_key(float v) {
  auto bits = std::bit_cast<std::int32_t>(v);
  return bits ^ ((bits >> 31) & 0x7FFFFFFF);
}

// Position of a ledge in the glow order: by y, ties keeping the list order.
struct LedgeKey {
  std::int32_t y;
  std::size_t index;
  bool operator<(const LedgeKey& other) const {
    return y != other.y ? y < other.y : index < other.index;
  }
};

bool is_window_ledge(const EdgeSpan& ledge) { return ledge.id != DOCK_ID && ledge.id != FLOOR_ID; }

}  // namespace

AuroraEffect::AuroraEffect(const AuroraSeeds& seeds)
    : frost_(FrostSeeds{seeds.snow_rng, seeds.noise_seed}), rng_(seeds.aurora_rng) {}

SnowSettings AuroraEffect::reduced(const SnowSettings& settings) const {
  SnowSettings snow = settings;
  snow.snow_amount *= SNOW_AMOUNT_FACTOR;
  return snow;
}

void AuroraEffect::reset(const Scene& scene) {
  frost_.set_snow_settings(reduced(raw_settings_));
  frost_.reset(scene);
  // No ice on the glass under the aurora, not even frost's head start.
  frost_.set_grid_growth(false);
  frost_.clear_ice();
  penguin_.active = false;
}

void AuroraEffect::set_intensity(float intensity) {
  intensity_ = clamped_intensity(intensity, intensity_);
  frost_.set_intensity(std::clamp(FROST_INTENSITY_FACTOR * intensity_, 0.0f, 1.0f));
}

void AuroraEffect::set_snow_settings(const SnowSettings& settings) {
  raw_settings_ = settings;
  frost_.set_snow_settings(reduced(settings));
}

bool AuroraEffect::special() {
  penguin_.requested = true;
  return true;
}

void AuroraEffect::step(float dt, const Scene& scene) {
  ++steps_;
  frost_.step(dt, scene);
  step_penguin(dt, scene);
}

void AuroraEffect::step_penguin(float dt, const Scene& scene) {
  const float s = scene.scale;
  Penguin& p = penguin_;
  if (!p.active) {
    p.timer -= dt;
    if (p.timer > 0.0f && !p.requested) return;
    p.requested = false;
    p.timer = T::VISIT_GAP + T::VISIT_GAP_RANGE * next_f32(rng_);
    if (next_f32(rng_) < 0.5f) {
      p.x = -T::ENTRY_OUTSIDE * s;
      p.direction = 1.0f;
    } else {
      p.x = scene.width + T::ENTRY_OUTSIDE * s;
      p.direction = -1.0f;
    }
    p.time = 0.0f;
    p.active = true;
  }
  p.time += dt;
  const float speed = T::SLIDE_SPEED + T::SLIDE_SWING * std::sin(T::SLIDE_SWING_RATE * p.time);
  const float next_x = p.x + speed * s * p.direction * dt;
  frost_.flatten_floor(std::min(p.x, next_x), std::max(p.x, next_x), T::SNOW_KEPT);
  p.active = -T::GONE_OUTSIDE * s < next_x && next_x < scene.width + T::GONE_OUTSIDE * s;
  p.x = next_x;
}

void AuroraEffect::render(const Scene& scene, FrameOutput& out) const {
  frost_.render_winter(scene, out);

  out.pass = PASS_AURORA;
  out.grid.clear();
  out.grid_cols = 0;
  out.grid_rows = 0;
  out.params = {};
  out.params[frame_param::INTENSITY] = T::PASS_INTENSITY + T::PASS_INTENSITY_SHARE * intensity_;
  if (scene.cursor_present) {
    const float speed = std::hypot(scene.cursor_velocity.x, scene.cursor_velocity.y);
    out.params[frame_param::aurora::CURSOR_X] = scene.cursor.x;
    out.params[frame_param::aurora::CURSOR_Y] = scene.cursor.y;
    out.params[frame_param::aurora::CURSOR_SPEED] = std::min(speed / (T::CURSOR_FULL_SPEED * scene.scale), 1.0f);
    out.params[frame_param::aurora::CURSOR_PRESENT] = 1.0f;
  }
  add_glow_rects(scene, out);

  if (penguin_.active) {
    const float s = scene.scale;
    const float snow = frost_.floor_snow_height(penguin_.x);
    Instance penguin;
    penguin.pos = {penguin_.x, scene.height - T::SNOW_SINK * snow - T::PENGUIN_LIFT * T::PENGUIN_SIZE * s};
    penguin.size = T::PENGUIN_SIZE * s;
    penguin.rot = T::WOBBLE * std::sin(T::WOBBLE_RATE * penguin_.time);
    penguin.color = T::PENGUIN_COLOUR;
    penguin.shape = shape::PENGUIN;
    penguin.seed = penguin_.direction;
    penguin.aux = penguin_.time;
    penguin.layer = LAYER_FREE;
    out.instances.push_back(penguin);
  }
}

// The windows with the highest visible top edges glow. Walks the window ledges
// in (y, list position) order without sorting, so rendering allocates nothing.
void AuroraEffect::add_glow_rects(const Scene& scene, FrameOutput& out) const {
  std::uint64_t taken[MAX_GLOW_WINDOWS] = {};
  std::size_t count = 0;
  bool have_previous = false;
  LedgeKey previous{0, 0};
  while (count < MAX_GLOW_WINDOWS) {
    bool found = false;
    LedgeKey best{0, 0};
    for (std::size_t i = 0; i < scene.ledges.size(); ++i) {
      if (!is_window_ledge(scene.ledges[i])) continue;
      const LedgeKey key{total_order_key(scene.ledges[i].y), i};
      if (have_previous && !(previous < key)) continue;
      if (!found || key < best) {
        best = key;
        found = true;
      }
    }
    if (!found) return;
    previous = best;
    have_previous = true;
    const std::uint64_t id = scene.ledges[best.index].id;
    if (std::find(taken, taken + count, id) != taken + count) continue;
    const auto window = std::find_if(scene.windows.begin(), scene.windows.end(),
                                     [id](const SceneWindow& w) { return w.id == id; });
    if (window == scene.windows.end()) continue;
    taken[count++] = id;
    out.rects.push_back(window->rect());
  }
}

}  // namespace nivora
