#include "frame_reading.h"
#include "gl/gl_objects.h"
#include "nivora/render/gl_backend.h"

namespace nivora::render::gl {
namespace {

constexpr auto BYTES_PER_PIXEL = static_cast<GLint>(FRAME_BYTES_PER_PIXEL);

bool is_bgra(gpu::TextureFormat format) {
  return format == gpu::TextureFormat::bgra8_unorm || format == gpu::TextureFormat::bgra8_unorm_srgb;
}

class GlFrameReader final : public FrameReader {
public:
  gpu::Created<gpu::Texture> create_target(gpu::Device& device,
                                           const gpu::SurfaceConfig& config) override {
    return device.create_texture(frame_target_desc(config));
  }

  Status read(gpu::Texture& target, FrameBuffer out) override {
    auto& texture = static_cast<Texture&>(target);
    const std::size_t width = texture.width();
    const std::size_t height = texture.height();
    if (Status fits = check_frame_buffer(out, width, height); !fits.ok()) return fits;
    // GL takes the stride in whole pixels.
    if (out.row_bytes % FRAME_BYTES_PER_PIXEL != 0)
      return fail("memória pequena demais para o quadro", ErrorCode::invalid_input);
    const auto& gl = api();
    gl.BindFramebuffer(GL_READ_FRAMEBUFFER, texture.framebuffer());
    gl.PixelStorei(GL_PACK_ALIGNMENT, BYTES_PER_PIXEL);
    gl.PixelStorei(GL_PACK_ROW_LENGTH, static_cast<GLint>(out.row_bytes) / BYTES_PER_PIXEL);
    // Memory row 0 of a texture target is the frame's top row; the driver
    // swaps the channels for BGRA targets (GL keeps them as RGBA8).
    gl.ReadPixels(0, 0, static_cast<GLsizei>(width), static_cast<GLsizei>(height),
                  is_bgra(texture.format) ? GL_BGRA : GL_RGBA, GL_UNSIGNED_BYTE, out.bytes.data());
    gl.PixelStorei(GL_PACK_ROW_LENGTH, 0);
    gl.BindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    return check_gl_error("leitura do quadro");
  }
};

}  // namespace

std::unique_ptr<FrameReader> create_frame_reader() { return std::make_unique<GlFrameReader>(); }

std::shared_ptr<OffscreenSurface> create_offscreen_surface() {
  return std::make_shared<OffscreenSurface>(create_frame_reader(), gpu::TextureFormat::rgba8_unorm);
}

}  // namespace nivora::render::gl
