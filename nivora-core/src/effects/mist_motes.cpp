#include "nivora/core/effects/mist_motes.h"

#include <algorithm>
#include <cmath>

namespace nivora {
namespace {

constexpr float GRAVITY = 700.0f;       // × scale, pixels per second²
constexpr float SPORE_DRAG = 0.8f;      // per second
constexpr float BELOW_FLOOR = 20.0f;    // pixels below the layer where motes are dropped
constexpr float FALL_SECONDS = 2.0f;
// Motes are drawn at this opacity, fading with their life.
constexpr float MOTE_OPACITY = 0.8f;

// Dew shaken off: scattered up to DEW_SCATTER either way, thrown sideways up to
// DEW_SIDEWAYS either way and down at up to DEW_FALL, sized DEW_SIZE + up to one,
// living DEW_LIFE + up to DEW_LIFE_SPREAD.
constexpr float DEW_SCATTER = 12.0f;
constexpr float DEW_SCATTER_SPAN = 2.0f * DEW_SCATTER;
constexpr float DEW_SIDEWAYS = 20.0f;
constexpr float DEW_SIDEWAYS_SPAN = 2.0f * DEW_SIDEWAYS;
constexpr float DEW_FALL = 40.0f;
constexpr float DEW_SIZE = 1.4f;
constexpr float DEW_LIFE = 0.8f;
constexpr float DEW_LIFE_SPREAD = 0.6f;
constexpr Rgba DEW_COLOUR = {0.85f, 0.93f, 1.0f, MOTE_OPACITY};

// Spores puffed up: sideways up to SPORE_SIDEWAYS either way, rising at SPORE_RISE
// + up to SPORE_RISE_SPREAD, sized SPORE_SIZE + up to SPORE_SIZE_SPREAD, living
// SPORE_LIFE + up to a second.
constexpr float SPORE_SIDEWAYS = 25.0f;
constexpr float SPORE_SIDEWAYS_SPAN = 2.0f * SPORE_SIDEWAYS;
constexpr float SPORE_RISE = 15.0f;
constexpr float SPORE_RISE_SPREAD = 30.0f;
constexpr float SPORE_SIZE = 1.2f;
constexpr float SPORE_SIZE_SPREAD = 0.8f;
constexpr float SPORE_LIFE = 1.2f;
constexpr Rgba SPORE_COLOUR = {0.95f, 0.92f, 0.7f, MOTE_OPACITY};

// A mushroom knocked off hops up at MUSHROOM_HOP, tossed sideways up to MUSHROOM_TOSS either way.
constexpr float MUSHROOM_HOP = 40.0f;
constexpr float MUSHROOM_TOSS = 30.0f;
constexpr float MUSHROOM_TOSS_SPAN = 2.0f * MUSHROOM_TOSS;

}  // namespace

void Motes::dew(MistWorld& world, float x, float y, int n) {
  const float s = world.scale;
  for (int i = 0; i < n && motes_.size() < LIMIT; ++i) {
    Mote m;
    m.kind = shape::DROPLET;
    m.life = m.max_life = DEW_LIFE + DEW_LIFE_SPREAD * world.next();
    const float px = x + (DEW_SCATTER_SPAN * world.next() - DEW_SCATTER) * s;
    const float py = y + (DEW_SCATTER_SPAN * world.next() - DEW_SCATTER) * s;
    m.pos = {px, py};
    const float vx = (DEW_SIDEWAYS_SPAN * world.next() - DEW_SIDEWAYS) * s;
    const float vy = DEW_FALL * world.next() * s;
    m.vel = {vx, vy};
    m.size = (DEW_SIZE + world.next()) * s;
    m.data = DEW_COLOUR.r;
    m.green = DEW_COLOUR.g;
    m.blue = DEW_COLOUR.b;
    m.layer = LAYER_FREE;
    motes_.push_back(m);
  }
}

void Motes::spores(MistWorld& world, float x, float y, int n, float layer) {
  const float s = world.scale;
  for (int i = 0; i < n && motes_.size() < LIMIT; ++i) {
    Mote m;
    m.kind = shape::FLAKE;
    m.life = m.max_life = SPORE_LIFE + world.next();
    const float vx = (SPORE_SIDEWAYS_SPAN * world.next() - SPORE_SIDEWAYS) * s;
    const float vy = -(SPORE_RISE_SPREAD * world.next() + SPORE_RISE) * s;
    m.vel = {vx, vy};
    m.size = (SPORE_SIZE + SPORE_SIZE_SPREAD * world.next()) * s;
    m.pos = {x, y};
    m.data = SPORE_COLOUR.r;
    m.green = SPORE_COLOUR.g;
    m.blue = SPORE_COLOUR.b;
    m.layer = layer;
    motes_.push_back(m);
  }
}

void Motes::falling_mushroom(MistWorld& world, Vec2 at, float size, float seed) {
  if (motes_.size() >= LIMIT - 1) return;
  Mote m;
  m.kind = shape::MUSHROOM;
  m.pos = at;
  m.size = size;
  m.data = seed;
  m.vel = {(MUSHROOM_TOSS_SPAN * world.next() - MUSHROOM_TOSS) * world.scale, -MUSHROOM_HOP * world.scale};
  m.life = m.max_life = FALL_SECONDS;
  m.layer = LAYER_FREE;
  motes_.push_back(m);
}

void Motes::step(float dt, const MistWorld& world) {
  const float drag = std::exp(-SPORE_DRAG * dt);
  for (Mote& m : motes_) {
    if (m.kind == shape::FLAKE) {
      m.vel.x *= drag;
      m.vel.y *= drag;
    } else {
      m.vel.y += GRAVITY * world.scale * dt;
    }
    m.pos.x += m.vel.x * dt;
    m.pos.y += m.vel.y * dt;
    m.life -= dt;
  }
  const float bottom = world.height + BELOW_FLOOR;
  std::erase_if(motes_, [&](const Mote& m) { return m.life <= 0.0f || m.pos.y >= bottom; });
}

void Motes::render(FrameOutput& out) const {
  for (const Mote& m : motes_) {
    const float fade = std::clamp(m.life / m.max_life, 0.0f, 1.0f);
    Instance i;
    i.pos = m.pos;
    i.size = m.size;
    i.shape = m.kind;
    i.layer = m.layer;
    if (m.kind == shape::MUSHROOM) {
      i.color = {1.0f, 1.0f, 1.0f, fade};
      i.seed = m.data;
    } else {
      i.color = {m.data, m.green, m.blue, MOTE_OPACITY * fade};
    }
    out.instances.push_back(i);
  }
}

}  // namespace nivora
