// Direct presentation to X11 layer windows: EGL on the X11 platform of the
// program's own connection, a window surface per layer window, and the GL
// backend's frame copied onto it by the GPU and swapped. Nothing of the frame
// passes through our memory.
#pragma once

#include <EGL/egl.h>

#include <cstdint>
#include <memory>

#include "gl/egl_context.h"
#include "nivora/base/result.h"
#include "nivora/render/gpu.h"

namespace nivora::render::x11 {

// EGL on the X11 platform of one connection, with the config for its layer windows' visual.
struct EglOnX11 {
  std::shared_ptr<gl::EglDisplay> display;
  EGLConfig config = nullptr;
  void* x_display = nullptr;      // the Display* it was opened on
  std::uint64_t visual = 0;       // the visual the config was chosen for
  bool visual_matched = false;    // the config was made for that very visual
  bool software_driver = false;   // Mesa's swrast: frames are swapped through the X connection
};

// Opens EGL on the X11 platform of `x_display` and chooses the config for the
// visual of `window` (a 32-bit ARGB layer window); why not, when it cannot.
Result<EglOnX11> open_egl_on_x11(void* x_display, std::uint64_t window);

// A surface that draws into `window`, which must have the visual `egl` was opened
// for. Drawing needs the adapter's context on `egl.display`.
Result<std::shared_ptr<gpu::Surface>> create_egl_window_surface(const EglOnX11& egl, std::uint64_t window);

}  // namespace nivora::render::x11
