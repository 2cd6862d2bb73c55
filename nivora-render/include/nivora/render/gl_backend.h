// The OpenGL 3.3 core backend on a surfaceless EGL context (Mesa): headless
// rendering for tests and tools into an offscreen RGBA8 target.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "nivora/render/gpu.h"
#include "nivora/render/result.h"

namespace nivora::render::gl {

// Opens the surfaceless EGL display; an error text when EGL cannot start.
Result<std::shared_ptr<gpu::Instance>> create_headless_instance();

// A presentation surface without a window: an RGBA8 texture of the configured size.
class OffscreenSurface : public gpu::Surface {
public:
  // The last presented frame, RGBA8, premultiplied, rows from the top of the frame.
  virtual std::vector<std::uint8_t> read_pixels() = 0;
  virtual std::uint32_t width() const = 0;
  virtual std::uint32_t height() const = 0;
};

std::shared_ptr<OffscreenSurface> create_offscreen_surface();

// Blocks until the GPU has finished all submitted work (for timing).
void wait_idle();

}  // namespace nivora::render::gl
