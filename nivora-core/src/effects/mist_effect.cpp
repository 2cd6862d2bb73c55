#include "nivora/core/effects/mist_effect.h"

#include <algorithm>
#include <cmath>

namespace nivora {
namespace {

constexpr float PRE_GROWN_BASE = 4.0f;      // mushrooms at reset: floor(PRE_GROWN_GAIN × intensity + this)
constexpr float PRE_GROWN_GAIN = 6.0f;
constexpr float PLANT_MIN = 6.0f;           // seconds between plantings at intensity 0.5, plus up to PLANT_RANGE
constexpr float PLANT_RANGE = 8.0f;
constexpr double DRIFT_RATE = 0.03;         // noise units per second of the overall drift speed
constexpr double BAND_RATE = 0.01;          // noise units per second of the per-row speeds
// The noise coordinates wrap here so they keep their precision over months of running;
// the wrap changes the drift speed once every 38 and 114 hours, which nobody sees.
constexpr double NOISE_WRAP = 4096.0;

float wrapped_phase(double seconds, double rate) { return static_cast<float>(std::fmod(seconds * rate, NOISE_WRAP)); }

}  // namespace

MistEffect::MistEffect(const MistSeeds& seeds) : noise_seed_(seeds.noise_seed) {
  world_.rng = seeds.rng;
  webs_.reserve();
  mushrooms_.reserve();
  spiders_.reserve();
  motes_.reserve();
}

double MistEffect::clock() const { return static_cast<double>(steps_) * static_cast<double>(step_seconds_); }

void MistEffect::reset(const Scene& scene) {
  world_.scale = scene.scale;
  world_.width = scene.width;
  world_.height = scene.height;
  world_.corner_radius = scene.corner_radius;
  fog_.reset(scene);
  targets_stale_ = false;
  webs_.clear();
  mushrooms_.clear();
  spiders_.clear();
  motes_.clear();
  hedgehog_.send_away();

  webs_.build(scene, world_, motes_);
  webs_.start_woven(world_);
  const int pre_grown = static_cast<int>(std::floor(PRE_GROWN_GAIN * world_.intensity + PRE_GROWN_BASE));
  for (int i = 0; i < pre_grown; ++i) mushrooms_.plant(scene, world_, true);
}

void MistEffect::step(float dt, const Scene& scene) {
  ++steps_;
  step_seconds_ = dt;
  world_.corner_radius = scene.corner_radius;
  if (scene.changed) webs_.build(scene, world_, motes_);
  webs_.step(dt, scene, world_, motes_);
  plant_when_due(dt, scene);
  mushrooms_.step(dt, scene, world_, motes_);
  spiders_.step(dt, scene, world_);
  hedgehog_.step(dt, world_, mushrooms_, motes_);
  motes_.step(dt, world_);
  refresh_targets_when_due(dt, scene);

  const double seconds = clock();
  fog_.drift(dt, wrapped_phase(seconds, DRIFT_RATE), wrapped_phase(seconds, BAND_RATE), noise_seed_);
  fog_.relax(dt);
  if (scene.cursor_present) fog_.clear_around(scene.cursor, CLEAR_RADIUS * world_.scale, dt);
}

void MistEffect::plant_when_due(float dt, const Scene& scene) {
  mushroom_timer_ -= dt;
  if (mushroom_timer_ > 0.0f) return;
  mushroom_timer_ = (PLANT_MIN + PLANT_RANGE * world_.next()) / (world_.intensity + 0.5f);
  mushrooms_.plant(scene, world_, false);
}

void MistEffect::refresh_targets_when_due(float dt, const Scene& scene) {
  if (scene.changed) targets_stale_ = true;
  // The timer runs on while nothing is stale, so the first change after a quiet
  // spell is taken at once; capped, since only "past the interval" matters.
  refresh_time_ = std::min(refresh_time_ + dt, 2.0f * TARGET_REFRESH_SECONDS);
  if (refresh_time_ > TARGET_REFRESH_SECONDS && targets_stale_) {
    fog_.rebuild_targets(scene);
    targets_stale_ = false;
    refresh_time_ = 0.0f;
  }
}

void MistEffect::render(const Scene& scene, FrameOutput& out) const {
  webs_.render(out);
  mushrooms_.render(scene, world_, out);
  spiders_.render(world_, out);
  hedgehog_.render(world_, out);
  motes_.render(out);

  out.pass = PASS_MIST;
  out.params[0] = 0.5f + 0.5f * world_.intensity;
  out.params[frame_param::mist::CELL] = fog_.cell();
  out.grid_cols = fog_.density().cols();
  out.grid_rows = fog_.density().rows();
  fog_.write_bytes(out.grid);
}

void MistEffect::set_intensity(float intensity) { world_.intensity = clamped_intensity(intensity, world_.intensity); }

bool MistEffect::special() {
  hedgehog_.request();
  return true;
}

}  // namespace nivora
