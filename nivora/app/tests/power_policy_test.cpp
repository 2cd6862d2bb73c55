// Power checks: the policy line, the intensity every effect receives, pausing.
#include <gtest/gtest.h>

#include "app_fixture.h"
#include "nivora/core/effects/frost_effect.h"

namespace nivora::app::testing {
namespace {

using std::chrono::seconds;

class PowerPolicyTest : public AppTest {
protected:
  PowerPolicyTest() { platform.monitor_list.push_back(monitor_at("0x20002", 1920, 0, 1280, 1024)); }
  float intensity(std::size_t i) const { return dynamic_cast<const FrostEffect&>(*layer(i).effect).intensity(); }
  std::size_t power_lines() const {
    std::size_t n = 0;
    for (const std::string& line : capture.lines()) n += line.find("energia:") != std::string::npos;
    return n;
  }
};

TEST_F(PowerPolicyTest, UnpluggingHalvesFrameRateAndIntensityWithOneLogLine) {
  start();
  tick();
  EXPECT_FLOAT_EQ(intensity(0), 0.65f);
  platform.power.on_battery = true;
  tick_after(seconds(1));
  EXPECT_TRUE(capture.contains(
      "INFO nivora_app::app: energia: PowerState { on_battery: true, low_power_mode: false, session_locked: false, "
      "display_asleep: false } → Policy { running: true, fps: 15, intensity_scale: 0.5 }"));
  EXPECT_EQ(app->policy().fps, 15u);
  EXPECT_FLOAT_EQ(intensity(0), 0.325f);
  EXPECT_FLOAT_EQ(intensity(1), 0.325f);

  tick_after(seconds(1));
  tick_after(seconds(1));
  EXPECT_EQ(power_lines(), 1u) << "checks without a change log nothing";
}

TEST_F(PowerPolicyTest, PausingOnBatteryIsLoggedThoughThePowerStateStaysTheSame) {
  platform.power.on_battery = true;
  start();
  app->preferences().paused = true;
  app->recompute_policy();
  EXPECT_TRUE(capture.contains("→ Policy { running: false, fps: 15, intensity_scale: 0.5 }"));
  EXPECT_FLOAT_EQ(intensity(0), 0.325f) << "the scale did not change, so the effects are not told again";
}

TEST_F(PowerPolicyTest, NewEffectsStartWithTheScaledIntensity) {
  platform.power.low_power_mode = true;
  start();
  EXPECT_FLOAT_EQ(intensity(1), 0.325f);
  platform.power.low_power_mode = false;
  tick_after(seconds(1));
  EXPECT_FLOAT_EQ(intensity(1), 0.65f);
}

}  // namespace
}  // namespace nivora::app::testing
