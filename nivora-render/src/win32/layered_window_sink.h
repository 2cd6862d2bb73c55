// Shows read-back frames on a layered window with UpdateLayeredWindow: the frame
// is read straight into a 32-bit top-down DIB section, premultiplied BGRA, and
// the desktop composites it with per-pixel alpha (ULW_ALPHA).
#pragma once

#include <memory>

#include "nivora/render/readback.h"

namespace nivora::render::win32 {

// A sink for `hwnd`, an HWND with WS_EX_LAYERED.
std::unique_ptr<FrameSink> create_layered_window_sink(void* hwnd);

}  // namespace nivora::render::win32
