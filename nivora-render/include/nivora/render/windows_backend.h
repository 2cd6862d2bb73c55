// The GPU backend of the Windows program, chosen once at start.
//
// Best first: Direct3D 11 presenting through DirectComposition (a flip-model
// swap chain with premultiplied alpha, composited by the desktop window
// manager); Direct3D 11 rendering offscreen and presenting the read-back frame
// with UpdateLayeredWindow; OpenGL 3.3 on WGL with the same read-back
// presentation. Each refusal of a better choice is logged as a "GPU: ..." line
// with its reason, and so is the choice.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "nivora/render/gpu.h"
#include "nivora/base/result.h"

namespace nivora::render {

enum class WindowsPresentation : std::uint8_t {
  // Swap chain content of a DirectComposition visual on the layer window.
  composition,
  // The frame read back into a premultiplied 32-bit DIB and handed to
  // UpdateLayeredWindow with ULW_ALPHA.
  layered_window,
};

struct WindowsGpu {
  // Creates surfaces from win32 SurfaceSource values (the layer windows).
  std::shared_ptr<gpu::Instance> instance;
  WindowsPresentation presentation = WindowsPresentation::layered_window;
  // Extended window styles the layer window needs at creation for this
  // presentation, on top of the layered, click-through, topmost, tool-window and
  // no-activate styles every layer window has. DirectComposition needs
  // WS_EX_NOREDIRECTIONBITMAP (a redirection bitmap would be composited, opaque,
  // under the swap chain, and the style cannot be added later);
  // UpdateLayeredWindow needs the redirection bitmap, so nothing is added there.
  std::uint32_t layer_window_ex_style = 0;
  // "Direct3D 11 + DirectComposition", "Direct3D 11 + UpdateLayeredWindow" or
  // "OpenGL 3.3 (WGL) + UpdateLayeredWindow".
  std::string description;
};

// Probes the backends best first and keeps the first that works. An error text
// only when none does (no Direct3D 11 and no OpenGL 3.3).
Result<WindowsGpu> create_windows_instance();

}  // namespace nivora::render
