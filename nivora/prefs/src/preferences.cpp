/*
 * Converts between the preference enums and their names and numbers through tables indexed by each
 * enum's underlying value. Parsing searches a name table linearly and casts the matching index
 * back to the enum. Every lookup goes through std::array::at, so an enum value outside its table
 * throws std::out_of_range instead of reading past the end. Each table's order must match its
 * enum's declared values.
 */
#include "nivora/prefs/preferences.h"

#include <array>
#include <cstddef>

namespace nivora {
namespace {

constexpr std::array<std::string_view, 3> LEVEL_NAMES = {"low", "medium", "high"};
constexpr std::array<std::string_view, 5> CORNER_NAMES = {"auto", "small", "medium", "large", "xlarge"};
// Entry 0 is never read: corner_radius() returns `system_radius` for the automatic preset before
// it looks up this table.
constexpr std::array<double, 5> CORNER_RADII = {0.0 /* the system's */, 10.0, 16.0, 24.0, 32.0};

constexpr std::array<float, 3> INTENSITY = {0.3f, 0.65f, 1.0f};
constexpr std::array<float, 3> FROST_BAND = {0.55f, 1.0f, 1.6f};
constexpr std::array<float, 3> SNOW_AMOUNT = {0.5f, 1.0f, 1.7f};
constexpr std::array<float, 3> SNOW_THICKNESS = {0.6f, 1.0f, 1.5f};
constexpr std::array<float, 3> SNOW_SPEED = {0.5f, 1.0f, 2.0f};

// Only correct while low, medium and high stay 0, 1 and 2, matching the order of the tables below.
std::size_t index(Level level) { return static_cast<std::size_t>(level); }

}  // namespace

std::string_view level_name(Level level) { return LEVEL_NAMES.at(index(level)); }

// The match is exact and case-sensitive: "Medium" gives nothing.
std::optional<Level> parse_level(std::string_view name) {
  for (std::size_t i = 0; i < LEVEL_NAMES.size(); ++i)
    if (LEVEL_NAMES[i] == name) return static_cast<Level>(i);
  return std::nullopt;
}

std::string_view corners_name(Corners corners) { return CORNER_NAMES.at(static_cast<std::size_t>(corners)); }

std::optional<Corners> parse_corners(std::string_view name) {
  for (std::size_t i = 0; i < CORNER_NAMES.size(); ++i)
    if (CORNER_NAMES[i] == name) return static_cast<Corners>(i);
  return std::nullopt;
}

std::optional<EffectKind> selected_effect(const Preferences& prefs) { return parse_effect_id(prefs.effect); }

void restore_snow_defaults(Preferences& prefs) {
  // A default-constructed record, so the defaults come from the member initializers in one place.
  // This also clears corner_radius back to empty.
  const Preferences defaults;
  prefs.corner_radius = defaults.corner_radius;
  prefs.corners = defaults.corners;
  prefs.frost_band = defaults.frost_band;
  prefs.snow_amount = defaults.snow_amount;
  prefs.snow_thickness = defaults.snow_thickness;
  prefs.snow_speed = defaults.snow_speed;
  prefs.icicles = defaults.icicles;
  prefs.auto_plow = defaults.auto_plow;
}

float intensity_value(Level level) { return INTENSITY.at(index(level)); }

SnowSettings snow_settings(const Preferences& prefs) {
  SnowSettings settings;
  settings.frost_band = FROST_BAND.at(index(prefs.frost_band));
  settings.snow_amount = SNOW_AMOUNT.at(index(prefs.snow_amount));
  settings.snow_thickness = SNOW_THICKNESS.at(index(prefs.snow_thickness));
  settings.snow_speed = SNOW_SPEED.at(index(prefs.snow_speed));
  settings.icicles = prefs.icicles;
  settings.auto_plow = prefs.auto_plow;
  return settings;
}

double corner_radius(const Preferences& prefs, double system_radius) {
  // A custom radius wins even when it is 0. For example, corner_radius 0 with corners large gives
  // 0 (square corners), not 24.
  if (prefs.corner_radius) return *prefs.corner_radius;
  if (prefs.corners == Corners::automatic) return system_radius;
  return CORNER_RADII.at(static_cast<std::size_t>(prefs.corners));
}

}  // namespace nivora
