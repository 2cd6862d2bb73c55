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
// The exhaust sits 0.55 × HALF_LENGTH behind the centre, this high.
constexpr float EXHAUST_OFFSET = 19.8f;
constexpr float EXHAUST_HEIGHT = 40.0f;
// A pass starts this many half lengths outside the layer, and ends once the plow is
// past the far edge by that many pile sizes.
constexpr float START_OUTSIDE = 1.2f;
constexpr float PILE_CLEARANCE = 2.0f;
// Snow thrown up: at most this many clumps a step, each leaving at SPEED_MIN + up
// to SPEED_SPREAD forward and LIFT_MIN + up to LIFT_SPREAD up, sized SIZE_MIN + up to SIZE_SPREAD.
constexpr int MAX_CLUMPS_PER_STEP = 3;
constexpr float CLUMP_SPEED_MIN = 40.0f;
constexpr float CLUMP_SPEED_SPREAD = 100.0f;
constexpr float CLUMP_LIFT_MIN = 80.0f;
constexpr float CLUMP_LIFT_SPREAD = 120.0f;
constexpr float CLUMP_SIZE_MIN = 1.5f;
constexpr float CLUMP_SIZE_SPREAD = 2.0f;
// Smoke puffs drift back at BACK_MIN + up to BACK_SPREAD and rise at RISE_MIN + up
// to RISE_SPREAD, from SIZE growing by GROWTH per second.
constexpr float SMOKE_BACK_MIN = 5.0f;
constexpr float SMOKE_BACK_SPREAD = 20.0f;
constexpr float SMOKE_RISE_MIN = 25.0f;
constexpr float SMOKE_RISE_SPREAD = 20.0f;
constexpr float SMOKE_SIZE = 3.0f;
constexpr float SMOKE_GROWTH = 6.0f;
constexpr Rgba SMOKE_COLOUR = {0.78f, 0.80f, 0.84f, 0.45f};  // alpha at full life
// The pile ahead of the blade: crust pieces out to PILE_REACH pile sizes, each at
// least CRUST_MIN_SIZE, overlapping their neighbours by CRUST_OVERLAP spacings.
constexpr float PILE_REACH = 1.8f;
constexpr float CRUST_MIN_SIZE = 0.8f;
constexpr float CRUST_OVERLAP = 1.2f;
constexpr Rgba PILE_COLOUR = {0.98f, 0.99f, 1.0f, 0.97f};
// The plow itself: its half height, its centre this high above the floor.
constexpr float PLOW_SIZE = 19.0f;
constexpr float PLOW_LIFT = 20.0f;
constexpr Rgba PLOW_COLOUR = {1.0f, 1.0f, 1.0f, 1.0f};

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
    x_ = -START_OUTSIDE * HALF_LENGTH * s;
    direction_ = 1.0f;
  } else {
    x_ = scene.width + START_OUTSIDE * HALF_LENGTH * s;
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

  for (int i = 0; i < std::min(thrown, MAX_CLUMPS_PER_STEP); ++i) {
    if (!(state.next() < SPRAY_CHANCE) || clumps.full()) continue;
    Clump c;
    c.x = front1 + state.next() * pile * direction_;
    c.y = scene.height - (0.5f + 0.5f * state.next()) * pile;
    c.vx = (CLUMP_SPEED_MIN + CLUMP_SPEED_SPREAD * state.next()) * s * direction_;
    c.vy = -(CLUMP_LIFT_MIN + CLUMP_LIFT_SPREAD * state.next()) * s;
    c.size = (CLUMP_SIZE_MIN + CLUMP_SIZE_SPREAD * state.next()) * s;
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
    puff.y = scene.height - EXHAUST_HEIGHT * s;
    puff.vx = -(SMOKE_BACK_MIN + SMOKE_BACK_SPREAD * state.next()) * s * direction_;
    puff.vy = -(SMOKE_RISE_MIN + SMOKE_RISE_SPREAD * state.next()) * s;
    puff.size = SMOKE_SIZE * s;
    puff.life = puff.max_life = SMOKE_LIFE;
    smoke_.push_back(puff);
  }

  // The pass ends once the plow and its pile are past the far edge.
  const bool gone = direction_ > 0.0f ? next_x - HALF_LENGTH * s > scene.width + PILE_CLEARANCE * pile
                                      : next_x + HALF_LENGTH * s < -PILE_CLEARANCE * pile;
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
    p.size += SMOKE_GROWTH * scale * dt;
    p.life -= dt;
    return !(p.life > 0.0f);
  });
}

void Snowplow::render_smoke(FrameOutput& out) const {
  for (const SmokePuff& p : smoke_) {
    Instance inst;
    inst.pos = {p.x, p.y};
    inst.size = p.size;
    inst.color = SMOKE_COLOUR;
    inst.color.a = std::clamp(p.life / p.max_life, 0.0f, 1.0f) * SMOKE_COLOUR.a;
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
    const float reach = PILE_REACH * pile;
    const float blade = x_ + HALF_LENGTH * s * PILE_OFFSET * direction_;
    for (int i = 0;; ++i) {
      const float d = static_cast<float>(i) * state.spacing;
      if (!(d < reach)) break;
      const float r = std::sqrt(1.0f - d / reach) * pile * 0.5f;
      Instance inst;
      inst.pos = {blade + d * direction_, scene.height - r};
      inst.size = CRUST_MIN_SIZE * s + r;
      inst.color = PILE_COLOUR;
      inst.shape = shape::CRUST;
      inst.seed = d;
      inst.aux = CRUST_OVERLAP * state.spacing / inst.size;
      inst.layer = LAYER_FREE;
      out.instances.push_back(inst);
    }
  }
  Instance plow;
  plow.pos = {x_, scene.height - PLOW_LIFT * s};
  plow.size = PLOW_SIZE * s;
  plow.color = PLOW_COLOUR;
  plow.shape = shape::PLOW;
  plow.seed = direction_;
  plow.aux = HALF_LENGTH / PLOW_SIZE;  // the shape's length to height
  plow.layer = LAYER_FREE;
  out.instances.push_back(plow);
}

}  // namespace nivora
