// Where the layer windows report their events. They report from their window
// procedure, which also runs while the application is busy (creating a window sends
// WM_SIZE, a menu runs its own message loop); the event loop hands the events to the
// application between its other calls, never from inside one.
#pragma once

#include <functional>

#include "nivora/app/event_loop.h"

namespace nivora::platform::win32 {

// Main thread only, like the windows that call it.
using WindowEventReport = std::function<void(const app::WindowEvent&)>;

}  // namespace nivora::platform::win32
