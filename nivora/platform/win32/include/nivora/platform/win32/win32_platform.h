// The Windows implementation of the application's operating-system services.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "nivora/app/platform.h"
#include "nivora/platform/win32/window_events.h"

namespace nivora::platform::win32 {

struct Win32PlatformOptions {
  // Where the layer windows report their events (the event loop's queue); none: nowhere.
  WindowEventReport window_events;
  // The process whose windows the desktop scan leaves out; this process when empty.
  std::optional<std::uint32_t> own_process_id;
  // Extended styles the GPU's presentation needs on every layer window from its
  // creation (for example WS_EX_NOREDIRECTIONBITMAP for DirectComposition).
  std::uint32_t extra_layer_ex_style = 0;
};

std::unique_ptr<app::Platform> make_win32_platform(const Win32PlatformOptions& options);

}  // namespace nivora::platform::win32
