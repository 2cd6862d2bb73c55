// GPU presentation to X11 layer windows with the OpenGL backend. Each layer
// window gets an EGL window surface on the program's own X connection: frames
// are drawn by the GPU, copied onto the window by the GPU and swapped without
// waiting for the display (our tick paces them). Where no such surface can be
// made (no EGL X11 platform, no ARGB config, the surface refused) the frames
// are drawn offscreen and read straight into the ARGB window's image (in shared
// memory when the server offers it) instead; the reason is logged once. Both
// need a compositor to blend the windows.
#pragma once

#include <cstdint>
#include <memory>

#include "nivora/base/result.h"
#include "nivora/render/gpu.h"

namespace nivora::render::x11 {

enum class Presentation : std::uint8_t {
  window_surface,  // EGL window surfaces where they can be made, read-back elsewhere
  read_back,       // read-back only
};

// Set to 1, read-back only (to compare the two paths, or around a driver whose
// window surfaces misbehave).
inline constexpr const char* READ_BACK_ENVIRONMENT = "NIVORA_X11_READ_BACK";

// The instance; its create_surface takes X11 windows of 32-bit depth.
Result<std::shared_ptr<gpu::Instance>> create_instance(Presentation wanted);
// As above, read-back only when READ_BACK_ENVIRONMENT says so.
Result<std::shared_ptr<gpu::Instance>> create_instance();

}  // namespace nivora::render::x11
