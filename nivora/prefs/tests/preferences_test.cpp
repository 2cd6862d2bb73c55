#include <gtest/gtest.h>

#include "nivora/prefs/preferences.h"

namespace nivora {
namespace {

TEST(Preferences, LevelsMapToTheEffectsMultipliers) {
  struct Case {
    Level level;
    float intensity, frost_band, snow_amount, snow_thickness, snow_speed;
  };
  for (const Case& c : {Case{Level::low, 0.3f, 0.55f, 0.5f, 0.6f, 0.5f},
                        Case{Level::medium, 0.65f, 1.0f, 1.0f, 1.0f, 1.0f},
                        Case{Level::high, 1.0f, 1.6f, 1.7f, 1.5f, 2.0f}}) {
    Preferences prefs;
    prefs.frost_band = prefs.snow_amount = prefs.snow_thickness = prefs.snow_speed = c.level;
    prefs.icicles = false;
    const SnowSettings snow = snow_settings(prefs);
    SCOPED_TRACE(level_name(c.level));
    EXPECT_FLOAT_EQ(intensity_value(c.level), c.intensity);
    EXPECT_FLOAT_EQ(snow.frost_band, c.frost_band);
    EXPECT_FLOAT_EQ(snow.snow_amount, c.snow_amount);
    EXPECT_FLOAT_EQ(snow.snow_thickness, c.snow_thickness);
    EXPECT_FLOAT_EQ(snow.snow_speed, c.snow_speed);
    EXPECT_FALSE(snow.icicles);
    EXPECT_TRUE(snow.auto_plow);
  }
}

TEST(Preferences, CornerRadiusPrefersTheCustomValue) {
  struct Case {
    Corners corners;
    std::optional<double> custom;
    double expected;
  };
  for (const Case& c : {Case{Corners::automatic, std::nullopt, 7.5}, Case{Corners::small, std::nullopt, 10.0},
                        Case{Corners::medium, std::nullopt, 16.0}, Case{Corners::large, std::nullopt, 24.0},
                        Case{Corners::xlarge, std::nullopt, 32.0}, Case{Corners::large, 0.0, 0.0},
                        Case{Corners::automatic, 40.0, 40.0}}) {
    Preferences prefs;
    prefs.corners = c.corners;
    prefs.corner_radius = c.custom;
    EXPECT_EQ(corner_radius(prefs, 7.5), c.expected) << corners_name(c.corners);
  }
}

TEST(Preferences, RestoringSnowDefaultsKeepsEffectIntensityAndPause) {
  Preferences kept;
  kept.effect = "mist";
  kept.intensity = Level::high;
  kept.paused = true;
  Preferences prefs = kept;
  prefs.corner_radius = 3.0;
  prefs.corners = Corners::large;
  prefs.frost_band = Level::low;
  prefs.snow_amount = Level::high;
  prefs.snow_thickness = Level::low;
  prefs.snow_speed = Level::high;
  prefs.icicles = false;
  prefs.auto_plow = false;
  restore_snow_defaults(prefs);
  EXPECT_EQ(prefs, kept);
}

TEST(Preferences, OnlyAnEffectIdSelectsAKind) {
  Preferences prefs;
  prefs.effect = "tide";
  EXPECT_EQ(selected_effect(prefs), EffectKind::tide);
  for (const char* automatic : {"auto", "winter", "", "Tide"}) {
    prefs.effect = automatic;
    EXPECT_EQ(selected_effect(prefs), std::nullopt) << automatic;
  }
}

}  // namespace
}  // namespace nivora
