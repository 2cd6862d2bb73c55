#include "nivora/platform/win32/power.h"

#include <windows.h>

namespace nivora::platform::win32 {

namespace {

constexpr std::uint8_t AC_OFFLINE = 0;
constexpr std::uint8_t BATTERY_SAVER_ON = 1;

}  // namespace

app::PowerState power_state_from(std::optional<PowerStatus> status, bool input_desktop_opened) {
  app::PowerState state;
  if (status) {
    state.on_battery = status->ac_line_status == AC_OFFLINE;
    state.low_power_mode = status->system_status_flag == BATTERY_SAVER_ON;
  }
  state.session_locked = !input_desktop_opened;
  state.display_asleep = false;
  return state;
}

app::PowerState read_power_state() {
  std::optional<PowerStatus> status;
  SYSTEM_POWER_STATUS system_status{};
  if (GetSystemPowerStatus(&system_status)) {
    // Older SDK headers name the battery-saver byte Reserved1 (it was reserved
    // before Windows 10).
    status = PowerStatus{system_status.ACLineStatus, system_status.Reserved1};
  }
  // The lock screen and the secure desktop are not the user's input desktop, so
  // opening it fails while the session is locked.
  HDESK desktop = OpenInputDesktop(0, FALSE, DESKTOP_SWITCHDESKTOP);
  if (desktop) CloseDesktop(desktop);
  return power_state_from(status, desktop != nullptr);
}

}  // namespace nivora::platform::win32
