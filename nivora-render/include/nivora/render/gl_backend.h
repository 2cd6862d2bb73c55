// The OpenGL 3.3 core backend. The GL code is the same everywhere; only the
// context API differs: surfaceless EGL (Mesa) on Linux, WGL on Windows.
#pragma once

#include <cstdint>
#include <memory>

#include "nivora/render/gpu.h"
#include "nivora/render/readback.h"
#include "nivora/base/result.h"

namespace nivora::render::gl {

#ifdef _WIN32
// OpenGL on a WGL context of a hidden window. create_surface with a Win32
// window handle (a WS_EX_LAYERED window) gives a surface that draws each frame
// into a texture, reads it back and presents it with UpdateLayeredWindow.
// Creating the instance already creates the 3.3 core context and makes it
// current on the calling thread (an error text when the driver has no GL 3.3);
// the first request_adapter hands that context out.
Result<std::shared_ptr<gpu::Instance>> create_wgl_instance();
#endif

// An instance for drawing without windows (tests, tools): surfaceless EGL on
// Linux, the WGL instance on Windows. An error text when GL cannot start.
Result<std::shared_ptr<gpu::Instance>> create_headless_instance();

// Render targets of read-back surfaces on the current GL context, read with
// glReadPixels straight into the caller's memory.
std::unique_ptr<FrameReader> create_frame_reader();

// A surface without a window on the current GL context.
std::shared_ptr<OffscreenSurface> create_offscreen_surface();

// Blocks until the GPU has finished all submitted work (for timing).
void wait_idle();

}  // namespace nivora::render::gl
