// Everything the tide effect simulates, and the water operations the beach
// life shares with the waves: the column model, the droplets and the clock.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "nivora/core/types.h"

namespace nivora {

// Sea and sand are measured in columns this many logical pixels apart.
inline constexpr float TIDE_COLUMN_SPACING = 6.0f;
// The value grid covers water and sand heights up to this many logical pixels.
inline constexpr float TIDE_BAND = 120.0f;
// One rise and fall of the tide.
inline constexpr double TIDE_PERIOD_SECONDS = 240.0;
inline constexpr std::size_t MAX_TIDE_DROPLETS = 240;

struct TideDroplet {
  Vec2 pos;
  Vec2 vel;
  float size = 0.0f;
  float life = 0.0f;  // seconds left
  float max_life = 0.0f;
};

// A shell, starfish or pebble lying on the sand.
struct BeachObject {
  std::uint32_t shape = 0;  // shape::SHELL, STARFISH or PEBBLE
  float x = 0.0f;
  float size = 0.0f;  // quad half height
  float rot = 0.0f;
  float seed = 0.0f;  // 0..100
  float lift = 0.0f;  // height above the sand after a flick
  float lift_vel = 0.0f;
  float alpha = 0.0f;
  bool washed = false;  // taken by the sea: fades out, then goes
};

struct TideCrab {
  float x = 0.0f;
  float dir = 1.0f;
  float speed = 0.0f;
  float walk_phase = 0.0f;  // kept within one leg cycle
  float pause = 0.0f;       // seconds of standing still left
  float hide = 0.0f;        // seconds of staying dug in left
  float dig = 0.0f;         // 0 fully out, 1 fully in the sand
};

struct TideBoat {
  float x = 0.0f;
  float vel = 0.0f;  // signed horizontal speed
  float y = 0.0f;    // waterline
  float tilt = 0.0f;
};

// Present only while jumping.
struct TideFish {
  Vec2 pos;
  Vec2 vel;
  float seed = 0.0f;
};

// The effect's time as a count of fixed steps, so phases stay exact however long it runs.
class TideClock {
public:
  void advance() { ++steps_; }
  void set_steps(std::uint64_t steps) { steps_ = steps; }
  std::uint64_t steps() const { return steps_; }
  double seconds() const;
  // 0..1 through the current tide cycle, `phase` (0..1) added.
  double tide_cycle(float phase) const;
  // (0.7 T) and (T) modulo 2π, for the travelling swell.
  double swell_angle_fast() const;
  double swell_angle_slow() const;
  // 0.08 T as a noise coordinate, wrapped into [0, SWELL_NOISE_PERIOD).
  double swell_noise_coord() const;

private:
  std::uint64_t steps_ = 0;
};

// The noise coordinate of the swell wraps after this many lattice units (about seven hours);
// the last SWELL_NOISE_FADE units blend into the start so the wrap leaves no seam.
inline constexpr double SWELL_NOISE_PERIOD = 2048.0;
inline constexpr double SWELL_NOISE_FADE = 8.0;

struct TideState {
  // Columns, one per `spacing`; sized by reset and never resized by a step.
  std::vector<float> wave;
  std::vector<float> wave_vel;
  std::vector<float> sand;
  std::vector<std::uint8_t> dry;
  std::vector<float> breaker_timer;
  std::vector<TideDroplet> droplets;
  std::vector<BeachObject> objects;
  std::optional<TideCrab> crab;
  std::optional<TideFish> fish;
  std::optional<TideBoat> boat;

  std::uint64_t rng = 0;
  bool surge_active = false;
  float surge_x = 0.0f;
  float surge_dir = 1.0f;
  float intensity = 0.65f;
  TideClock clock;
  float tide_phase = 0.0f;  // 0..1
  float spacing = TIDE_COLUMN_SPACING;
  float scale = 1.0f;
  float level = 30.0f;  // mean water level above the bottom edge
  float band = TIDE_BAND;
  float object_timer = 4.0f;
  float boat_timer = 40.0f;
  float fish_timer = 20.0f;
  float surge_timer = 60.0f;
  bool boat_requested = false;
  bool cursor_in_water = false;
  // Swell phases of the current step (from the clock).
  float swell_fast = 0.0f;
  float swell_slow = 0.0f;
  float swell_noise = 0.0f;    // noise coordinate
  float swell_wrapped = 0.0f;  // the same coordinate one period back, blended in near the wrap
  float swell_blend = 0.0f;    // 0 except in the fade before the wrap
  // Layer size seen at the last reset or step.
  float width = 0.0f;
  float height = 0.0f;

  std::size_t columns() const { return wave.size(); }
  float column_x(std::size_t i) const { return static_cast<float>(i) * spacing; }
  // Nearest column to x (halves away from zero), clamped; only with columns.
  std::size_t column_of(float x) const;
  bool is_dry(std::size_t i) const { return dry[i] != 0; }

  float random_unit();  // next_f32 of rng
  // 0.55 + 0.45 × intensity: how strongly swell and breakers move.
  float swell_strength() const { return 0.55f + 0.45f * intensity; }
  // Unwashed objects allowed on the beach.
  std::size_t object_limit() const;
  std::size_t unwashed_objects() const;
  // sin of the tide cycle: +1 at high water, −1 at low water.
  float tide_sine() const;
  // Recomputes `level` and the swell's phases from the clock; run after every clock change.
  void follow_clock();

  // Water height of column i above the bottom edge; 0 for a dry column.
  float water_at(std::size_t i) const;
  // water_at(column_of(x)), 0 without columns.
  float water_at_x(float x) const;
  // Sand height at x; 0 without columns or on a dry column.
  float sand_at(float x) const;
  // x of a uniformly chosen wet column (one generator draw), or nothing (no draw) when all are dry.
  std::optional<float> random_wet_x();
  // Throws up to `count` foam droplets from (x, y); dir picks the side, lift scales the throw.
  void splash(float x, float y, float dir, int count, float lift);
};

}  // namespace nivora
