// What this session offers the window-system choice: the environment's names, and
// the globals of the Wayland compositor, read over a short connection of their own.
#pragma once

#include "nivora/platform/wayland/window_system_choice.h"

namespace nivora::platform::wayland {

SessionOffer session_offer_from_environment();

}  // namespace nivora::platform::wayland
