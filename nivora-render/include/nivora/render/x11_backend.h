// GPU presentation to X11 layer windows: the OpenGL backend draws each frame
// offscreen and reads it straight into the ARGB window's image (in shared
// memory when the server offers it). Works on every X server with a
// compositor, GPU or not.
#pragma once

#include <memory>

#include "nivora/base/result.h"
#include "nivora/render/gpu.h"

namespace nivora::render::x11 {

// The headless OpenGL instance; its create_surface takes X11 windows of 32-bit depth.
Result<std::shared_ptr<gpu::Instance>> create_instance();

}  // namespace nivora::render::x11
