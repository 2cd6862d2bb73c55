// GPU presentation to Wayland layer surfaces with the OpenGL backend: EGL on the
// Wayland platform of the program's own connection, a wl_egl_window per layer
// surface, the GL backend's frame copied onto it by the GPU and swapped without
// waiting (our tick paces the frames). A surface draws its next frame only once the
// compositor has shown the last one (its frame callback came back): while the
// compositor does not show the surface, nothing is drawn for it.
#pragma once

#include <memory>

#include "nivora/base/result.h"
#include "nivora/render/gpu.h"

namespace nivora::render::wayland {

// The instance; its create_surface takes Wayland surfaces of one connection. EGL is
// opened on that connection at the first surface, and the adapter's context is made
// there (the renderer creates its first surface before it asks for the adapter).
Result<std::shared_ptr<gpu::Instance>> create_instance();

}  // namespace nivora::render::wayland
