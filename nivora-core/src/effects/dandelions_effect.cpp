#include "nivora/core/effects/dandelions_effect.h"

#include <algorithm>
#include <cmath>

namespace nivora {

DandelionsEffect::DandelionsEffect(const DandelionSeeds& seeds) : seed_rng_(seeds.second_rng) {
  meadow_.rng = seeds.first_rng;
}

void DandelionsEffect::reset(const Scene& scene) {
  target_ = seed_target(scene);
  field_.seeds.clear();
  field_.reserve();
  meadow_.clear();
  meadow_.reserve(scene);
  field_.scatter(goal() / 2, scene, seed_rng_);
  for (int i = 0; i < PRE_RUN_STEPS; ++i) step(1.0f / 30.0f, scene);
}

void DandelionsEffect::step(float dt, const Scene& scene) {
  clock_.advance(dt);
  gust_.step(dt, seed_rng_);
  const float g = gust_.strength();
  const double clock = clock_.seconds();

  field_.spawn(dt, goal(), scene, seed_rng_);
  field_.update({dt, clock, g}, scene, seed_rng_);
  plant_sprouts(field_, meadow_, scene, seed_rng_);

  meadow_.grow_grass(dt, scene);
  meadow_.age_flowers(dt);
  meadow_.step_lamb(dt, scene);
  meadow_.step_flowers({dt, clock, g}, scene);
  meadow_.step_butterfly(dt, scene);

  field_.burst(meadow_.bursts, scene.scale, seed_rng_);
  field_.drop_outside(scene);
}

void plant_sprouts(SeedField& field, Meadow& meadow, const Scene& scene, std::uint64_t& seed_rng) {
  for (const Sprout& sprout : field.sprouts) {
    if (meadow.accepts_flower(sprout.x, scene)) {
      meadow.plant(sprout.x, scene);
    } else {
      field.relaunch(sprout.seed, scene.scale, seed_rng);
    }
  }
  field.remove_marked();
}

void DandelionsEffect::render(const Scene& scene, FrameOutput& out) const {
  meadow_.render(scene, out);
  field_.render(scene, out);
}

void DandelionsEffect::set_intensity(float intensity) {
  intensity_ = clamped_intensity(intensity, intensity_);
}

bool DandelionsEffect::special() {
  meadow_.call_butterfly();
  return true;
}

}  // namespace nivora
