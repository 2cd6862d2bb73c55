// What every backend's frame reader shares: the render target a surface draws
// into and the check that the caller's memory holds a whole frame.
#pragma once

#include <cstddef>

#include "nivora/render/readback.h"

namespace nivora::render {

inline constexpr std::size_t FRAME_BYTES_PER_PIXEL = 4;

// A render target of the surface's size and format.
gpu::TextureDesc frame_target_desc(const gpu::SurfaceConfig& config);

// Fails with invalid_input unless `out` holds `height` rows of `width` pixels,
// `out.row_bytes` apart (the last row needs no padding).
Status check_frame_buffer(const FrameBuffer& out, std::size_t width, std::size_t height);

}  // namespace nivora::render
