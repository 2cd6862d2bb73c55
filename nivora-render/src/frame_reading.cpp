#include "frame_reading.h"

namespace nivora::render {

gpu::TextureDesc frame_target_desc(const gpu::SurfaceConfig& config) {
  gpu::TextureDesc desc;
  desc.label = "surface";
  desc.width = config.width;
  desc.height = config.height;
  desc.format = config.format;
  desc.usage = gpu::usage::RENDER_ATTACHMENT;
  return desc;
}

Status check_frame_buffer(const FrameBuffer& out, std::size_t width, std::size_t height) {
  if (width == 0 || height == 0) return Done{};
  const std::size_t row_bytes = width * FRAME_BYTES_PER_PIXEL;
  // Divided rather than multiplied: a caller's stride must not wrap the size around.
  const bool fits = out.row_bytes >= row_bytes && out.bytes.size() >= row_bytes &&
                    (out.bytes.size() - row_bytes) / out.row_bytes >= height - 1;
  if (!fits) return fail("memória pequena demais para o quadro", ErrorCode::invalid_input);
  return Done{};
}

}  // namespace nivora::render
