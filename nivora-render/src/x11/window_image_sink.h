// Shows read-back frames on an X11 window of 32-bit depth: the frame is read
// straight into a ZPixmap image (B, G, R, A in memory, premultiplied, as the
// compositor takes ARGB windows) and put on the window, through MIT-SHM when the
// server offers it.
#pragma once

#include <cstdint>
#include <memory>

#include "nivora/render/readback.h"

namespace nivora::render::x11 {

// Whether the server of `display` (a Display*) shares image memory (MIT-SHM).
bool shared_memory_available(void* display);

// `display` is the Display* of the window `window`.
std::unique_ptr<FrameSink> create_window_image_sink(void* display, std::uint64_t window);

}  // namespace nivora::render::x11
