// PNG files: through libpng where the platform has it, else uncompressed.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "nivora/base/result.h"

namespace nivora::preview {

enum class PngKind { rgb, rgba };

// Writes rows from the top.
Status write_png(const std::string& path, std::uint32_t width, std::uint32_t height,
                      PngKind kind, const std::vector<std::uint8_t>& pixels);

}  // namespace nivora::preview
