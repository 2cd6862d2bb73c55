#include "nivora/core/effect.h"

#include <algorithm>

#include "nivora/core/rng.h"

namespace nivora {

namespace {
constexpr std::string_view kIds[] = {"frost", "aurora", "dandelions", "tide", "mist"};
}

std::optional<EffectKind> parse_effect_id(std::string_view id) {
  for (std::size_t i = 0; i < std::size(kIds); ++i)
    if (id == kIds[i]) return static_cast<EffectKind>(i);
  return std::nullopt;
}

std::string_view effect_id(EffectKind kind) { return kIds[static_cast<std::size_t>(kind)]; }

EffectSeedState EffectSeedState::from_time_ns(std::int64_t nanoseconds_since_epoch) {
  return {nanoseconds_since_epoch > 0 ? static_cast<std::uint64_t>(nanoseconds_since_epoch) : 1u};
}

std::uint64_t EffectSeedState::advance() {
  // Knuth's MMIX linear congruential step.
  state = state * 6364136223846793005ull + 1442695040888963407ull;
  return state;
}

FrostSeeds derive_frost_seeds(std::uint64_t s) {
  return {s ^ 0x9E3779B97F4A7C15ull, static_cast<std::uint32_t>(s) ^ 0x51EDu};
}

AuroraSeeds derive_aurora_seeds(std::uint64_t s) {
  return {s ^ 0x9E3779B97F4A79B5ull, static_cast<std::uint32_t>(s) ^ 0x544Du, s ^ 0x9E3779B97F4A761Full};
}

DandelionSeeds derive_dandelion_seeds(std::uint64_t s) {
  return {s ^ 0x9E3779B97F4A32B8ull, s ^ 0x9E3779B97F4A7C15ull};
}

TideSeeds derive_tide_seeds(std::uint64_t s) {
  // The phase is the first draw of the generator; the generator continues after it.
  std::uint64_t state = s ^ 0x9E3779B97F4A7C15ull;
  const float phase = next_f32(state);
  return {state, phase};
}

MistSeeds derive_mist_seeds(std::uint64_t s) { return {s ^ 0x9E3779B97F4A7612ull, static_cast<std::uint32_t>(s)}; }

void fill_occluders(FrameOutput& out, const Scene& scene) {
  out.occluder_radius = scene.corner_radius;
  out.occluders.push_back(scene.dock_present ? scene.dock : Rect{});
  for (const SceneWindow& w : scene.windows) {
    if (out.occluders.size() >= MAX_SHADER_RECTS) break;
    out.occluders.push_back(w.rect());
  }
}

}  // namespace nivora
