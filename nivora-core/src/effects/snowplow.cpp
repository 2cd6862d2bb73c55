#include "nivora/core/effects/snowplow.h"

#include <algorithm>
#include <cmath>

namespace nivora {
namespace {

constexpr float HALF_LENGTH = 36.0f;  // centre to blade, × scale
constexpr float SPEED = 115.0f;
constexpr float START_FILL = 0.45f;  // of the floor's maximum snow
constexpr float TAKEN_FRACTION = 0.92f;
constexpr float LEFT_BEHIND = 1.2f;
constexpr float THROWN_MIN = 2.0f;
constexpr float MAX_PILE = 30.4f;
// The pile starts just behind the blade tip.
constexpr float PILE_OFFSET = 0.92f;
constexpr float SPRAY_CHANCE = 0.6f;
constexpr float CLUMP_LIFE = 4.0f;
constexpr float SMOKE_RATE = 5.0f;
constexpr float SMOKE_LIFE = 1.6f;
// The exhaust sits 0.55 × HALF_LENGTH behind the centre.
constexpr float EXHAUST_OFFSET = 19.8f;

}  // namespace

void Snowplow::reset() {
  active_ = false;
  timer_ = FIRST_CHECK_SECONDS;
  pile_ = 0.0f;
  smoke_accumulator_ = 0.0f;
  smoke_.clear();
}

float Snowplow::pile_size(float scale) const { return std::min(std::sqrt(0.5f * pile_), MAX_PILE * scale); }

void Snowplow::step(float dt, const Scene& scene, SnowCaps& caps, SnowClumps& clumps, WinterState& state) {
  if (!active_) {
    timer_ -= dt;
    if (requested_ || should_start(scene, caps, state)) start(scene, state);
  }
  if (active_) drive(dt, scene, caps, clumps, state);
  move_smoke(dt, state.scale);
}

bool Snowplow::should_start(const Scene& scene, const SnowCaps& caps, const WinterState& state) const {
  if (timer_ > 0.0f || !state.settings.auto_plow) return false;
  const float mean = caps.mean_floor_height(scene, state.spacing);
  if (mean < 0.0f) return false;
  return mean / (FLOOR_SNOW_FACTOR * state.max_cap_height()) >= START_FILL;
}

void Snowplow::start(const Scene& scene, WinterState& state) {
  const float s = state.scale;
  requested_ = false;
  active_ = true;
  if (state.next() < 0.5f) {
    x_ = -1.2f * HALF_LENGTH * s;
    direction_ = 1.0f;
  } else {
    x_ = scene.width + 1.2f * HALF_LENGTH * s;
    direction_ = -1.0f;
  }
  speed_ = SPEED * s;
  pile_ = 0.0f;
  smoke_accumulator_ = 0.0f;
}

void Snowplow::drive(float dt, const Scene& scene, SnowCaps& caps, SnowClumps& clumps, WinterState& state) {
  const float s = state.scale;
  const float next_x = x_ + speed_ * direction_ * dt;
  const float front0 = x_ + HALF_LENGTH * s * direction_;
  const float front1 = next_x + HALF_LENGTH * s * direction_;
  const float lo = std::min(front0, front1);
  const float hi = std::max(front0, front1);

  int thrown = 0;
  if (SnowCap* floor = caps.find(FLOOR_ID)) {
    for (std::size_t k = 0; k < floor->heights.size(); ++k) {
      const float p = floor->column_x(k, state.spacing);
      float& h = floor->heights[k];
      if (p >= lo && p < hi && h > 0.0f) {
        const float taken = TAKEN_FRACTION * h;
        h -= taken;
        pile_ += state.spacing * taken;
        if (taken > THROWN_MIN * s) ++thrown;
      } else if ((p - front1) * direction_ < 0.0f) {
        h = std::min(h, LEFT_BEHIND * s);
      }
    }
  }
  const float pile = pile_size(s);

  for (int i = 0; i < std::min(thrown, 3); ++i) {
    if (!(state.next() < SPRAY_CHANCE) || clumps.full()) continue;
    Clump c;
    c.x = front1 + state.next() * pile * direction_;
    c.y = scene.height - (0.5f + 0.5f * state.next()) * pile;
    c.vx = (40.0f + 100.0f * state.next()) * s * direction_;
    c.vy = -(80.0f + 120.0f * state.next()) * s;
    c.size = (1.5f + 2.0f * state.next()) * s;
    c.life = CLUMP_LIFE;
    c.layer = LAYER_FREE;
    clumps.add(c);
  }

  smoke_accumulator_ += SMOKE_RATE * dt;
  while (smoke_accumulator_ >= 1.0f) {
    smoke_accumulator_ -= 1.0f;
    if (smoke_.size() >= MAX_SMOKE_PUFFS) continue;
    SmokePuff puff;
    puff.x = next_x - EXHAUST_OFFSET * s * direction_;
    puff.y = scene.height - 40.0f * s;
    puff.vx = -(5.0f + 20.0f * state.next()) * s * direction_;
    puff.vy = -(25.0f + 20.0f * state.next()) * s;
    puff.size = 3.0f * s;
    puff.life = puff.max_life = SMOKE_LIFE;
    smoke_.push_back(puff);
  }

  // The pass ends once the plow and its pile are past the far edge.
  const bool gone = direction_ > 0.0f ? next_x - HALF_LENGTH * s > scene.width + 2.0f * pile
                                      : next_x + HALF_LENGTH * s < -2.0f * pile;
  if (gone) {
    active_ = false;
    timer_ = REST_SECONDS;
  } else {
    x_ = next_x;
  }
}

void Snowplow::move_smoke(float dt, float scale) {
  std::erase_if(smoke_, [&](SmokePuff& p) {
    p.x += p.vx * dt;
    p.y += p.vy * dt;
    p.size += 6.0f * scale * dt;
    p.life -= dt;
    return !(p.life > 0.0f);
  });
}

void Snowplow::render_smoke(FrameOutput& out) const {
  for (const SmokePuff& p : smoke_) {
    Instance inst;
    inst.pos = {p.x, p.y};
    inst.size = p.size;
    inst.color = {0.78f, 0.80f, 0.84f, std::clamp(p.life / p.max_life, 0.0f, 1.0f) * 0.45f};
    inst.shape = shape::FLAKE;
    inst.layer = LAYER_FREE;
    out.instances.push_back(inst);
  }
}

void Snowplow::render_plow(const Scene& scene, const WinterState& state, FrameOutput& out) const {
  if (!active_) return;
  const float s = state.scale;
  const float pile = pile_size(s);
  if (pile > s) {
    const float reach = 1.8f * pile;
    const float blade = x_ + HALF_LENGTH * s * PILE_OFFSET * direction_;
    for (int i = 0;; ++i) {
      const float d = static_cast<float>(i) * state.spacing;
      if (!(d < reach)) break;
      const float r = std::sqrt(1.0f - d / reach) * pile * 0.5f;
      Instance inst;
      inst.pos = {blade + d * direction_, scene.height - r};
      inst.size = 0.8f * s + r;
      inst.color = {0.98f, 0.99f, 1.0f, 0.97f};
      inst.shape = shape::CRUST;
      inst.seed = d;
      inst.aux = 1.2f * state.spacing / inst.size;
      inst.layer = LAYER_FREE;
      out.instances.push_back(inst);
    }
  }
  Instance plow;
  plow.pos = {x_, scene.height - 20.0f * s};
  plow.size = 19.0f * s;
  plow.color = {1.0f, 1.0f, 1.0f, 1.0f};
  plow.shape = shape::PLOW;
  plow.seed = direction_;
  plow.aux = 36.0f / 19.0f;
  plow.layer = LAYER_FREE;
  out.instances.push_back(plow);
}

}  // namespace nivora
