// The user's choices that survive restarts, and the values the effects derive from them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "nivora/core/effect.h"

namespace nivora {

// Three-step levels: intensity and the four snow settings.
enum class Level : std::uint8_t { low = 0, medium = 1, high = 2 };

// Window corner presets; `automatic` asks the system for its radius.
enum class Corners : std::uint8_t { automatic = 0, small = 1, medium = 2, large = 3, xlarge = 4 };

struct Preferences {
  // The id read from the file; a text that names no effect kind means "follow the season".
  std::string effect = "auto";
  Level intensity = Level::medium;
  bool paused = false;
  // A fixed radius in logical pixels; overrides `corners` when present (0 means square corners).
  std::optional<double> corner_radius;
  Corners corners = Corners::automatic;
  Level frost_band = Level::medium;
  Level snow_amount = Level::medium;
  Level snow_thickness = Level::medium;
  Level snow_speed = Level::medium;
  bool icicles = true;
  bool auto_plow = true;

  bool operator==(const Preferences&) const = default;
};

// "low", "medium", "high".
std::string_view level_name(Level level);
std::optional<Level> parse_level(std::string_view name);
// "auto", "small", "medium", "large", "xlarge".
std::string_view corners_name(Corners corners);
std::optional<Corners> parse_corners(std::string_view name);

// The effect the preferences name, or nothing when the season chooses.
std::optional<EffectKind> selected_effect(const Preferences& prefs);

// The snow-and-frost menu's "restore defaults": every snow setting and the corners go back
// to their defaults; effect, intensity and pause are kept.
void restore_snow_defaults(Preferences& prefs);

// Effect intensity of a level: 0.3, 0.65, 1.0 (before the power policy's scale).
float intensity_value(Level level);
// The multipliers the frost and aurora effects read.
SnowSettings snow_settings(const Preferences& prefs);
// Window corner radius in logical pixels: the custom radius when set, otherwise the preset,
// with `system_radius` standing in for the automatic preset.
double corner_radius(const Preferences& prefs, double system_radius);

}  // namespace nivora
