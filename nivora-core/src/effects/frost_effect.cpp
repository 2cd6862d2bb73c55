#include "nivora/core/effects/frost_effect.h"

#include <algorithm>

namespace nivora {
namespace {

// Lists sized for a busy desktop, so ledges and caps rarely need to grow.
constexpr std::size_t CAP_RESERVE = 64;
constexpr std::size_t GROUND_RESERVE = 128;

}  // namespace

FrostEffect::FrostEffect(const FrostSeeds& seeds) {
  state_.rng = seeds.rng;
  state_.noise_seed = seeds.noise_seed;
}

void FrostEffect::reset(const Scene& scene) {
  state_.scale = scene.scale;
  state_.spacing = 6.0f * scene.scale;
  state_.corner_radius = scene.corner_radius;
  state_.steps = 0;

  caps_.clear();
  caps_.reserve(CAP_RESERVE);
  ground_.reserve(GROUND_RESERVE);
  flakes_.clear();
  flakes_.reserve();
  clumps_.clear();
  clumps_.reserve();
  shards_.clear();
  shards_.reserve();
  icicles_.clear();
  icicles_.reserve();
  plow_.reset();
  plow_.reserve();

  flakes_.seed_initial(scene, state_);
  ice_.reset(scene, state_);
  targets_pending_ = false;
  target_timer_ = 0.0f;
  step_counter_ = 0;
}

void FrostEffect::step(float dt, const Scene& scene) {
  ++state_.steps;
  state_.corner_radius = scene.corner_radius;
  if (band_changed_) {
    band_changed_ = false;
    ice_.rebuild_edges(state_);
    ice_.rebuild_targets(scene, state_);
  }
  shatter_moved_windows(scene);
  rebuild_targets_when_due(dt, scene);
  if (scene.cursor_present) ice_.wipe(scene, dt);
  const bool growth_step = step_counter_ % 2 == 1;
  ++step_counter_;
  if (growth_step && grid_growth_) ice_.grow(2.0f * dt, state_.intensity);

  caps_.synchronise(scene, dt, state_, clumps_);
  caps_.cover(scene, dt, state_);
  if (scene.cursor_present) caps_.brush(scene, dt, state_);
  caps_.smooth(state_.spacing);

  ground_.build(scene, caps_, state_);
  flakes_.spawn(dt, scene, state_);
  flakes_.move_and_land(dt, scene, ground_, caps_, state_);
  clumps_.step(dt, scene, ground_, caps_, state_);
  plow_.step(dt, scene, caps_, clumps_, state_);
  icicles_.step(dt, scene, state_, shards_);
  shards_.step(dt, scene, state_);
}

void FrostEffect::shatter_moved_windows(const Scene& scene) {
  for (const WindowChange& change : scene.changes) {
    if (change.kind != WINDOW_MOVED) continue;
    broken_.clear();
    ice_.shatter(change.old_rect, state_.corner_radius, broken_);
    shards_.shatter(change.old_rect, broken_, ice_.cell(), state_);
  }
}

void FrostEffect::rebuild_targets_when_due(float dt, const Scene& scene) {
  if (scene.changed) targets_pending_ = true;
  // The timer runs on while nothing is pending, so a change after a quiet spell
  // applies at once; it stops at the period, which is all that is ever asked of it.
  target_timer_ = std::min(target_timer_ + dt, TARGET_REBUILD_SECONDS);
  if (target_timer_ >= TARGET_REBUILD_SECONDS && targets_pending_) {
    ice_.rebuild_targets(scene, state_);
    targets_pending_ = false;
    target_timer_ = 0.0f;
  }
}

void FrostEffect::render(const Scene& scene, FrameOutput& out) const {
  out.pass = PASS_FROST;
  out.params[0] = 0.55f + 0.45f * state_.intensity;
  out.params[frame_param::frost::CELL] = ice_.cell();
  out.grid_cols = ice_.ice().cols();
  out.grid_rows = ice_.ice().rows();
  out.grid.assign(ice_.bytes().begin(), ice_.bytes().end());
  render_winter(scene, out);
}

void FrostEffect::render_winter(const Scene& scene, FrameOutput& out) const {
  caps_.render(scene, state_, out);
  icicles_.render_icicles(scene, state_, out);
  flakes_.render(out);
  clumps_.render(out);
  plow_.render_smoke(out);
  plow_.render_plow(scene, state_, out);
  icicles_.render_drops(out);
  shards_.render(out);
}

void FrostEffect::set_intensity(float intensity) { state_.intensity = clamped_intensity(intensity, state_.intensity); }

void FrostEffect::set_snow_settings(const SnowSettings& settings) {
  if (settings.frost_band != state_.settings.frost_band) band_changed_ = true;
  if (!settings.icicles) icicles_.clear_icicles();
  state_.settings = settings;
}

bool FrostEffect::special() {
  plow_.request();
  return true;
}

std::uint64_t FrostEffect::particle_count() const { return shards_.size() + clumps_.size(); }

float FrostEffect::floor_snow_height(float x) const {
  const SnowCap* floor = caps_.find(FLOOR_ID);
  return floor == nullptr ? 0.0f : floor->height_at(x, state_.spacing);
}

void FrostEffect::flatten_floor(float x0, float x1, float factor) { caps_.scale_floor(x0, x1, factor, state_.spacing); }

}  // namespace nivora
