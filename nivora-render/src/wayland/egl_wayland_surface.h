// Direct presentation to Wayland surfaces: EGL on the Wayland platform of one
// connection and a wl_egl_window on each surface the platform gives a role to.
#pragma once

#include <EGL/egl.h>

#include <memory>

#include "gl/egl_context.h"
#include "nivora/base/result.h"
#include "nivora/render/gpu.h"

struct wl_display;
struct wl_surface;

namespace nivora::render::wayland {

// EGL on the Wayland platform of one connection, with the config for ARGB layer surfaces.
struct EglOnWayland {
  std::shared_ptr<gl::EglDisplay> display;
  EGLConfig config = nullptr;
  wl_display* connection = nullptr;  // what it was opened on
};

// Opens EGL on the Wayland platform of `connection`; why not, when it cannot.
Result<EglOnWayland> open_egl_on_wayland(wl_display* connection);

// A surface that draws into `surface` (a surface of `egl.connection`). Each present
// asks the compositor for a frame callback; acquire answers `occluded` until it
// comes back. Drawing needs the adapter's context on `egl.display`.
Result<std::shared_ptr<gpu::Surface>> create_egl_wayland_surface(const EglOnWayland& egl, wl_surface* surface);

}  // namespace nivora::render::wayland
