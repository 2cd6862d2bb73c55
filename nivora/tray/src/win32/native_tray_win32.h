// What the tests may see of the Windows tray: its popup menu.
#pragma once

#include <windows.h>

#include "nivora/tray/native_tray.h"

namespace nivora::tray {

HMENU native_menu_handle(NativeTray& tray);

}  // namespace nivora::tray
