// What a second start of the program says to the one that runs. Windows only.
#pragma once

#include "nivora/base/result.h"

namespace nivora::tray {

// Asks the running instance to open its tray menu at the pointer, as a click on its icon
// would, so that starting the program again is never a silent no-op.
Status open_menu_of_running_instance();

}  // namespace nivora::tray
