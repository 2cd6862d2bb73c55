#include "gl/gl_objects.h"
#include "nivora/render/gl_backend.h"

namespace nivora::render::gl {
namespace {

class Offscreen final : public OffscreenSurface {
public:
  gpu::SurfaceCapabilities capabilities(const gpu::Adapter&) const override {
    return {{gpu::TextureFormat::rgba8_unorm}, {gpu::AlphaMode::premultiplied}};
  }

  Status configure(gpu::Device& device, const gpu::SurfaceConfig& config) override {
    gpu::TextureDesc desc;
    desc.label = "surface";
    desc.width = config.width;
    desc.height = config.height;
    desc.format = config.format;
    desc.usage = gpu::usage::RENDER_ATTACHMENT;
    auto texture = device.create_texture(desc);
    if (!texture.ok()) return Error{texture.error()};
    target_ = std::static_pointer_cast<Texture>(texture.value());
    return Done{};
  }

  gpu::SurfaceTexture acquire() override {
    if (!target_) return {gpu::AcquireStatus::outdated, nullptr};
    return {gpu::AcquireStatus::success, target_};
  }

  gpu::PresentStatus present() override { return gpu::PresentStatus::success; }

  std::vector<std::uint8_t> read_pixels() override {
    std::vector<std::uint8_t> pixels(std::size_t{width()} * height() * 4);
    if (!read_pixels_into(pixels)) return {};
    return pixels;
  }

  bool read_pixels_into(std::span<std::uint8_t> out) override {
    if (!target_ || out.size() != std::size_t{width()} * height() * 4) return false;
    const auto& gl = api();
    gl.BindFramebuffer(GL_READ_FRAMEBUFFER, target_->framebuffer());
    gl.PixelStorei(GL_PACK_ALIGNMENT, 1);
    // Memory row 0 of a texture target is the frame's top row.
    gl.ReadPixels(0, 0, static_cast<GLsizei>(width()), static_cast<GLsizei>(height()), GL_RGBA,
                  GL_UNSIGNED_BYTE, out.data());
    gl.BindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    return true;
  }

  std::uint32_t width() const override { return target_ ? target_->width() : 0; }
  std::uint32_t height() const override { return target_ ? target_->height() : 0; }

private:
  std::shared_ptr<Texture> target_;
};

}  // namespace

std::shared_ptr<OffscreenSurface> create_offscreen_surface() { return std::make_shared<Offscreen>(); }

}  // namespace nivora::render::gl
