// Snow lying on window tops, the dock and the floor: one cap of evenly spaced
// columns per owner, plus the ground table falling snow lands on.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "nivora/core/effects/winter_state.h"
#include "nivora/core/frame.h"
#include "nivora/core/scene.h"

namespace nivora {

class SnowClumps;

// How far the owner's rounded top falls below its top edge at x (0 on the straight part).
float corner_drop_at(const Rect& owner, float corner_radius, float x);

struct SnowCap {
  std::uint64_t owner = 0;
  Rect rect;                   // the owner's rectangle when last seen
  std::vector<float> heights;  // one column every `spacing` pixels from rect.x

  float column_x(std::size_t k, float spacing) const { return rect.x + static_cast<float>(k) * spacing; }
  // Snow height at x: interpolated between columns, the last column beyond the end, 0 left of the cap.
  float height_at(float x, float spacing) const;
};

class SnowCaps {
public:
  void clear();
  void reserve(std::size_t caps) {
    caps_.reserve(caps);
    owner_ledges_.reserve(caps);
  }

  std::vector<SnowCap>& all() { return caps_; }
  const std::vector<SnowCap>& all() const { return caps_; }
  SnowCap* find(std::uint64_t owner);
  const SnowCap* find(std::uint64_t owner) const;
  // Index of the owner's cap, created empty for `rect` when missing; its
  // columns are bounded by the layer however large the owner claims to be.
  std::size_t fetch_or_create(std::uint64_t owner, const Rect& rect, float layer_width, float spacing);

  // Follows moved owners (shedding snow when fast) and drops the caps of
  // owners that vanished or changed width as clumps.
  void synchronise(const Scene& scene, float dt, WinterState& state, SnowClumps& clumps);
  // Gives every ledge's owner a cap and, in the first seconds, a thin noisy cover.
  void cover(const Scene& scene, float dt, const WinterState& state);
  // The cursor brushes snow off the columns it passes.
  void brush(const Scene& scene, float dt, const WinterState& state);
  // Moves snow from steep steps to their lower neighbour.
  void smooth(float spacing);

  // Adds `amount` around x with weights 0.25, 0.5, 0.25, each column capped at `max_height`.
  static void deposit(SnowCap& cap, float x, float amount, float max_height, float spacing);

  // Scales the floor columns in [x0, x1] (either order, ends included) by `factor`.
  void scale_floor(float x0, float x1, float factor, float spacing);
  // Mean height of the floor columns that lie on a floor ledge; negative when there are none.
  float mean_floor_height(const Scene& scene, float spacing) const;

  // Appends the continuous snow segments of every cap.
  void render(const Scene& scene, const WinterState& state, FrameOutput& out) const;

private:
  void remove_at(std::size_t index);

  std::vector<SnowCap> caps_;
  // Column storage of removed caps, reused so caps come and go without allocating.
  std::vector<std::vector<float>> spare_columns_;
  mutable std::vector<float> drawn_;
  mutable std::vector<float> smoothed_;
  mutable std::vector<float> drops_;
  mutable std::vector<EdgeSpan> owner_ledges_;
};

// The surfaces snow can land on this step, resolved once per step.
class SnowGround {
public:
  struct Span {
    float x0 = 0.0f;
    float x1 = 0.0f;
    float y = 0.0f;
    bool owner_found = false;
    bool floor = false;
    Rect owner;
    std::size_t cap = 0;
  };
  struct Landing {
    bool landed = false;   // crossed a surface this step
    bool deposit = false;  // ... and its owner has a cap to take the snow
    std::size_t cap = 0;
    bool floor = false;
  };

  void reserve(std::size_t spans) { spans_.reserve(spans); }
  void build(const Scene& scene, SnowCaps& caps, const WinterState& state);
  // The first ledge whose snow surface lies between prev_y and new_y, both
  // moved down by `tolerance`.
  Landing find_landing(const SnowCaps& caps, float x, float prev_y, float new_y, float tolerance) const;

private:
  std::vector<Span> spans_;
  float corner_radius_ = 0.0f;
  float spacing_ = 1.0f;
};

}  // namespace nivora
