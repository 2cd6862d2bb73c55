// Time for the dandelions effect that stays exact however long a layer runs:
// the clock counts whole nanoseconds, periodic phases are reduced before they
// become floats, and drifting noise loops instead of growing its argument.
#pragma once

#include <cstdint>

namespace nivora {

class MeadowClock {
public:
  void advance(float dt);
  double seconds() const { return static_cast<double>(nanoseconds_) * 1e-9; }
  // Where `steps` calls of advance(dt) would have left the clock.
  void set_steps(std::uint64_t steps, float dt);

private:
  std::uint64_t nanoseconds_ = 0;
};

// rate × seconds reduced to [0, 2π), for the argument of a sine.
float periodic_angle(double rate, double seconds);

// A drifting noise argument repeats after this many units...
inline constexpr double NOISE_LOOP = 1024.0;
// ...and cross-fades into the start of its loop over the last this many units.
inline constexpr double NOISE_LOOP_FADE = 32.0;

// noise1(offset + drift) for a drift that grows with time (drift ≥ 0): exact
// while the drift is below the loop length, continuous and precise after it.
float drifting_noise1(float offset, double drift, std::uint32_t seed, int octaves);

// The breeze along the floor at x, 0..1, that sways grass and flowers alike.
float meadow_breeze(float x, float scale, double seconds);

}  // namespace nivora
