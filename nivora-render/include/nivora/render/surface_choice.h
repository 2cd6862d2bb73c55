// How a layer's surface is configured from what the surface offers.
#pragma once

#include <optional>
#include <span>
#include <string>

#include "nivora/render/gpu.h"

namespace nivora::render {

// The first plain (not sRGB) RGBA8 or BGRA8 format, else the first offered; none if empty.
std::optional<gpu::TextureFormat> choose_surface_format(std::span<const gpu::TextureFormat> offered);

struct AlphaChoice {
  gpu::AlphaMode mode = gpu::AlphaMode::opaque;
  bool transparent = true;  // false: the layer cannot be see-through
};

// Premultiplied if offered, else post-multiplied, else the first offered mode.
AlphaChoice choose_alpha_mode(std::span<const gpu::AlphaMode> offered);

// "[A, B]" list of alpha mode names, for the warning.
std::string alpha_mode_list(std::span<const gpu::AlphaMode> modes);

}  // namespace nivora::render
