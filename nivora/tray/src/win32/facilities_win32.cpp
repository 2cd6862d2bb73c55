#include "nivora/tray/tray_shell.h"
#include "nivora/update/install.h"

namespace nivora::tray {

TrayFacilities native_facilities() {
  return TrayFacilities{&create_native_tray, &register_menu_hotkey,
                        [] { return update::install_location_writable(); }};
}

}  // namespace nivora::tray
