#include "nivora/core/effects/mist_motes.h"

#include <algorithm>
#include <cmath>

namespace nivora {
namespace {

constexpr float GRAVITY = 700.0f;       // × scale, pixels per second²
constexpr float SPORE_DRAG = 0.8f;      // per second
constexpr float BELOW_FLOOR = 20.0f;    // pixels below the layer where motes are dropped
constexpr float FALL_SECONDS = 2.0f;

}  // namespace

void Motes::dew(MistWorld& world, float x, float y, int n) {
  const float s = world.scale;
  for (int i = 0; i < n && motes_.size() < LIMIT; ++i) {
    Mote m;
    m.kind = shape::DROPLET;
    m.life = m.max_life = 0.8f + 0.6f * world.next();
    const float px = x + (24.0f * world.next() - 12.0f) * s;
    const float py = y + (24.0f * world.next() - 12.0f) * s;
    m.pos = {px, py};
    const float vx = (40.0f * world.next() - 20.0f) * s;
    const float vy = 40.0f * world.next() * s;
    m.vel = {vx, vy};
    m.size = (1.4f + world.next()) * s;
    m.data = 0.85f;
    m.green = 0.93f;
    m.blue = 1.0f;
    m.layer = LAYER_FREE;
    motes_.push_back(m);
  }
}

void Motes::spores(MistWorld& world, float x, float y, int n, float layer) {
  const float s = world.scale;
  for (int i = 0; i < n && motes_.size() < LIMIT; ++i) {
    Mote m;
    m.kind = shape::FLAKE;
    m.life = m.max_life = 1.2f + world.next();
    const float vx = (50.0f * world.next() - 25.0f) * s;
    const float vy = -(30.0f * world.next() + 15.0f) * s;
    m.vel = {vx, vy};
    m.size = (1.2f + 0.8f * world.next()) * s;
    m.pos = {x, y};
    m.data = 0.95f;
    m.green = 0.92f;
    m.blue = 0.7f;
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
  m.vel = {(60.0f * world.next() - 30.0f) * world.scale, -40.0f * world.scale};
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
      i.color = {m.data, m.green, m.blue, 0.8f * fade};
    }
    out.instances.push_back(i);
  }
}

}  // namespace nivora
