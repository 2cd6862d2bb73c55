#include "gl/gl_objects.h"
#include "nivora/render/gl_backend.h"

namespace nivora::render::gl {
namespace {

class Offscreen final : public OffscreenSurface {
public:
  gpu::SurfaceCapabilities capabilities(const gpu::Adapter&) const override {
    return {{gpu::TextureFormat::rgba8_unorm}, {gpu::AlphaMode::premultiplied}};
  }

  void configure(gpu::Device& device, const gpu::SurfaceConfig& config) override {
    gpu::TextureDesc desc;
    desc.label = "surface";
    desc.width = config.width;
    desc.height = config.height;
    desc.format = config.format;
    desc.usage = gpu::usage::RENDER_ATTACHMENT;
    target_ = std::static_pointer_cast<Texture>(device.create_texture(desc));
  }

  gpu::SurfaceTexture acquire() override {
    if (!target_) return {gpu::AcquireStatus::outdated, nullptr};
    return {gpu::AcquireStatus::success, target_};
  }

  void present() override {}

  std::vector<std::uint8_t> read_pixels() override {
    if (!target_) return {};
    const auto& gl = api();
    std::vector<std::uint8_t> pixels(std::size_t{width()} * height() * 4);
    gl.BindFramebuffer(GL_READ_FRAMEBUFFER, target_->framebuffer());
    gl.PixelStorei(GL_PACK_ALIGNMENT, 1);
    // Memory row 0 is the frame's top row (the vertex stage flips clip y).
    gl.ReadPixels(0, 0, static_cast<GLsizei>(width()), static_cast<GLsizei>(height()), GL_RGBA,
                  GL_UNSIGNED_BYTE, pixels.data());
    gl.BindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    return pixels;
  }

  std::uint32_t width() const override { return target_ ? target_->width() : 0; }
  std::uint32_t height() const override { return target_ ? target_->height() : 0; }

private:
  std::shared_ptr<Texture> target_;
};

}  // namespace

std::shared_ptr<OffscreenSurface> create_offscreen_surface() { return std::make_shared<Offscreen>(); }

}  // namespace nivora::render::gl
