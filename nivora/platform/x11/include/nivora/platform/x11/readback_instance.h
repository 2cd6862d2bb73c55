// GPU presentation to X11 layer windows: frames are drawn offscreen by the OpenGL
// backend, read back and put into the ARGB window (through shared memory when the
// server offers it). Works on every X server with a compositor, GPU or not.
#pragma once

#include <memory>

#include "nivora/render/gpu.h"
#include "nivora/base/result.h"

namespace nivora::platform::x11 {

// Wraps the offscreen OpenGL instance; create_surface takes X11 windows.
nivora::Result<std::shared_ptr<render::gpu::Instance>> create_readback_instance();

}  // namespace nivora::platform::x11
