// GPU presentation to X11 layer windows with the OpenGL backend. Each layer
// window gets an EGL window surface on the program's own X connection: frames
// are drawn by the GPU, copied onto the window by the GPU and swapped without
// waiting for the display (our tick paces them). Where no such surface can be
// made (no EGL X11 platform, no ARGB config, the surface refused) the frames
// are drawn offscreen and read straight into the ARGB window's image (in shared
// memory when the server offers it) instead; the reason is logged once. Mesa's
// software EGL driver (swrast) sends every swapped frame whole through the X
// connection, which costs our thread more than reading it into shared memory:
// there read-back is chosen too. Both need a compositor to blend the windows.
#pragma once

#include <cstdint>
#include <memory>

#include "nivora/base/result.h"
#include "nivora/render/gpu.h"

namespace nivora::render::x11 {

enum class Presentation : std::uint8_t {
  automatic,       // window surfaces, except where read-back costs our thread less
  window_surface,  // window surfaces wherever they can be made
  read_back,       // read-back only
};

// "window_surface" or "read_back" choose that presentation instead of the
// automatic one (to compare the paths, or around a driver that misbehaves).
inline constexpr const char* PRESENTATION_ENVIRONMENT = "NIVORA_X11_PRESENTATION";

// The instance; its create_surface takes X11 windows of 32-bit depth.
Result<std::shared_ptr<gpu::Instance>> create_instance(Presentation wanted);
// As above, with the presentation PRESENTATION_ENVIRONMENT names (automatic
// when unset; an unknown name is logged and ignored).
Result<std::shared_ptr<gpu::Instance>> create_instance();

}  // namespace nivora::render::x11
