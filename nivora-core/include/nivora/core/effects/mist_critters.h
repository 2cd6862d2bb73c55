// The woodland's animals: spiders dangling on threads from window bottoms and
// the hedgehog that trundles along the floor eating mushrooms.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "nivora/core/effects/mist_mushrooms.h"
#include "nivora/core/effects/mist_world.h"
#include "nivora/core/frame.h"
#include "nivora/core/scene.h"

namespace nivora {

struct Spider {
  Rect owner;  // the owner's rectangle, followed every step
  std::uint64_t owner_id = 0;
  float offset_x = 0.0f;  // anchor x from owner.x
  float length = 0.0f;    // current thread length
  float target = 0.0f;    // the length it moves towards; 0 means retract
  float angle = 0.0f;     // swing, radians
  float spin = 0.0f;      // angular velocity
  float seed = 0.0f;

  Vec2 anchor() const { return {owner.x + offset_x, owner.y + owner.h}; }
  Vec2 body() const;
};

class Spiders {
public:
  static constexpr std::size_t MAX_SPIDERS = 3;

  static std::size_t limit(float intensity, std::size_t undersides);

  void reserve() { spiders_.reserve(MAX_SPIDERS); }
  void clear() { spiders_.clear(); }

  void step(float dt, const Scene& scene, MistWorld& world);
  void render(const MistWorld& world, FrameOutput& out) const;

  const std::vector<Spider>& all() const { return spiders_; }

private:
  void maybe_spawn(float dt, const Scene& scene, MistWorld& world);

  std::vector<Spider> spiders_;
};

struct Hedgehog {
  float x = 0.0f;
  float dir = 1.0f;
  float walk_phase = 0.0f;
};

class HedgehogWalk {
public:
  // Seconds until the first hedgehog of a new effect.
  static constexpr float FIRST_VISIT = 70.0f;

  void request() { requested_ = true; }
  // Removes a walking hedgehog; the timer and a pending request stay.
  void send_away() { hedgehog_.reset(); }
  void step(float dt, MistWorld& world, Mushrooms& mushrooms, Motes& motes);
  void render(const MistWorld& world, FrameOutput& out) const;

  const std::optional<Hedgehog>& hedgehog() const { return hedgehog_; }
  bool requested() const { return requested_; }
  float timer() const { return timer_; }

private:
  std::optional<Hedgehog> hedgehog_;
  float timer_ = FIRST_VISIT;
  bool requested_ = false;
};

}  // namespace nivora
