// The last step of drawing into a window: the frame, drawn into a render target
// like every other frame of this backend, copied by the GPU onto the window's
// own framebuffer. The shaders address pixels from the top (gl_FragCoord as a
// texture target has it), which a window's bottom-up framebuffer would turn
// upside down; the copy flips it instead.
#pragma once

#include <cstdint>

#include "nivora/base/result.h"
#include "nivora/render/gpu.h"

namespace nivora::render::gl {

// Copies `frame` (a render target of this backend) onto the default framebuffer
// of the current draw surface, `surface_width` × `surface_height` pixels, with
// the frame's top-left corner at the surface's top-left corner. Whatever of the
// surface the frame does not cover is cleared to transparent.
Status copy_to_window(gpu::Texture& frame, std::uint32_t surface_width, std::uint32_t surface_height);

}  // namespace nivora::render::gl
