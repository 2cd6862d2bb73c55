#include "nivora/platform/win32/power.h"

#include <gtest/gtest.h>

namespace nivora::platform::win32 {
namespace {

struct PowerCase {
  const char* name;
  std::optional<PowerStatus> status;
  bool desktop_opened;
  bool on_battery;
  bool low_power_mode;
  bool session_locked;
};

class PowerStateFrom : public testing::TestWithParam<PowerCase> {};

TEST_P(PowerStateFrom, ReadsBatterySaverAndLock) {
  const PowerCase& c = GetParam();
  const app::PowerState state = power_state_from(c.status, c.desktop_opened);
  EXPECT_EQ(state.on_battery, c.on_battery);
  EXPECT_EQ(state.low_power_mode, c.low_power_mode);
  EXPECT_EQ(state.session_locked, c.session_locked);
  EXPECT_FALSE(state.display_asleep);
}

INSTANTIATE_TEST_SUITE_P(
    Statuses, PowerStateFrom,
    testing::Values(PowerCase{"mains", PowerStatus{1, 0}, true, false, false, false},
                    PowerCase{"battery", PowerStatus{0, 0}, true, true, false, false},
                    PowerCase{"battery_saver", PowerStatus{0, 1}, true, true, true, false},
                    PowerCase{"unknown_line_is_mains", PowerStatus{255, 0}, true, false, false, false},
                    PowerCase{"status_unreadable", std::nullopt, true, false, false, false},
                    PowerCase{"locked", PowerStatus{1, 0}, false, false, false, true}),
    [](const testing::TestParamInfo<PowerCase>& param_info) { return std::string(param_info.param.name); });

// The test runs on an unlocked desktop, so the live read says so.
TEST(ReadPowerState, SeesAnUnlockedSession) {
  const app::PowerState state = read_power_state();
  EXPECT_FALSE(state.session_locked);
  EXPECT_FALSE(state.display_asleep);
}

}  // namespace
}  // namespace nivora::platform::win32
