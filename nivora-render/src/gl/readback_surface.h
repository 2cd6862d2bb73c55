// A layer window's surface on the OpenGL backend under Windows: frames are drawn
// into a texture, read back and presented with UpdateLayeredWindow.
#pragma once

#include <memory>

#include "nivora/render/gpu.h"

namespace nivora::render::gl {

std::shared_ptr<gpu::Surface> create_readback_surface(void* hwnd);

}  // namespace nivora::render::gl
