// The machine's power situation as Windows reports it.
#pragma once

#include <cstdint>
#include <optional>

#include "nivora/app/platform.h"

namespace nivora::platform::win32 {

// The two fields of SYSTEM_POWER_STATUS the program reads.
struct PowerStatus {
  std::uint8_t ac_line_status = 255;  // 0 offline, 1 online, 255 unknown
  std::uint8_t system_status_flag = 0;  // 1: battery saver on
};

// No status (the query failed) means mains power without battery saver; an input
// desktop that cannot be opened means the session is locked. The display is
// never reported asleep on Windows.
app::PowerState power_state_from(std::optional<PowerStatus> status, bool input_desktop_opened);

// GetSystemPowerStatus and OpenInputDesktop.
app::PowerState read_power_state();

}  // namespace nivora::platform::win32
