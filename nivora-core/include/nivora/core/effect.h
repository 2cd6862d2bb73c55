// The contract between the application, the effects and the renderer.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>

#include "nivora/core/frame.h"
#include "nivora/core/scene.h"

namespace nivora {

enum class EffectKind : std::uint8_t {
  frost = 0,
  aurora = 1,
  dandelions = 2,
  tide = 3,
  mist = 4,
};

inline constexpr EffectKind ALL_EFFECT_KINDS[] = {EffectKind::frost, EffectKind::aurora,
                                                  EffectKind::dandelions, EffectKind::tide,
                                                  EffectKind::mist};

// Exact, case-sensitive match of "frost", "aurora", "dandelions", "tide", "mist".
std::optional<EffectKind> parse_effect_id(std::string_view id);
std::string_view effect_id(EffectKind kind);

// Snow-and-frost settings; only frost and aurora read them.
struct SnowSettings {
  float frost_band = 1.0f;      // 0.55, 1.0, 1.6
  float snow_amount = 1.0f;     // 0.5, 1.0, 1.7
  float snow_thickness = 1.0f;  // 0.6, 1.0, 1.5
  float snow_speed = 1.0f;      // 0.5, 1.0, 2.0
  bool icicles = true;
  bool auto_plow = true;
};

// The intensity an effect keeps when given `requested`: clamped to 0..1, and a
// NaN (which would poison every spawn chance derived from it) keeps `current`.
inline float clamped_intensity(float requested, float current) {
  if (requested != requested) return current;
  return requested < 0.0f ? 0.0f : (requested > 1.0f ? 1.0f : requested);
}

// One simulation per layer. The operations are declared in their fixed slot order.
class Effect {
public:
  virtual ~Effect() = default;
  virtual EffectKind kind() const = 0;
  // (Re)sizes all state to the scene and seeds the initial particles; called once after creation.
  virtual void reset(const Scene& scene) = 0;
  // Advances by dt seconds (always 1/30 from the application).
  virtual void step(float dt, const Scene& scene) = 0;
  // Appends this frame's instances and fills grid, rects, params and pass; changes no state.
  virtual void render(const Scene& scene, FrameOutput& out) const = 0;
  // Effective intensity, clamped to 0..1.
  virtual void set_intensity(float intensity) = 0;
  virtual void set_snow_settings(const SnowSettings& settings) = 0;
  // The effect's special action (snowplow, penguin, ...); always true.
  virtual bool special() = 0;
  // Live particles kept by the effect.
  virtual std::uint64_t particle_count() const = 0;
};

// The application's 64-bit seed state for new effects; advanced by an MMIX LCG step per effect.
struct EffectSeedState {
  std::uint64_t state = 1;

  // Initialised from the system time in nanoseconds since 1970 (1 when earlier than that).
  static EffectSeedState from_time_ns(std::int64_t nanoseconds_since_epoch);
  std::uint64_t advance();
};

// Generator states each kind derives from one advanced seed value s.
struct FrostSeeds {
  std::uint64_t rng;
  std::uint32_t noise_seed;
};
struct AuroraSeeds {
  std::uint64_t snow_rng;
  std::uint32_t noise_seed;
  std::uint64_t aurora_rng;
};
struct DandelionSeeds {
  std::uint64_t first_rng;
  std::uint64_t second_rng;
};
struct TideSeeds {
  std::uint64_t rng;  // after the phase draw
  float phase;        // in [0, 1)
};
struct MistSeeds {
  std::uint64_t rng;
  std::uint32_t noise_seed;
};

FrostSeeds derive_frost_seeds(std::uint64_t s);
AuroraSeeds derive_aurora_seeds(std::uint64_t s);
DandelionSeeds derive_dandelion_seeds(std::uint64_t s);
TideSeeds derive_tide_seeds(std::uint64_t s);
MistSeeds derive_mist_seeds(std::uint64_t s);

// Creates, configures and resets a new effect of `kind` for a layer:
// advances the seed state, derives the kind's generators, then set_intensity,
// set_snow_settings and reset with the layer's scene.
std::unique_ptr<Effect> make_effect(EffectKind kind, EffectSeedState& seeds, float intensity,
                                    const SnowSettings& snow, const Scene& scene);

// Occluders for the shader: the dock (zeros when absent), then windows front to back, 32 in all.
void fill_occluders(FrameOutput& out, const Scene& scene);

}  // namespace nivora
