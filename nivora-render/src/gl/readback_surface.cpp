#include "gl/readback_surface.h"

#include <windows.h>

#include "gl/gl_objects.h"
#include "nivora/log.h"
#include "win32/layered_presenter.h"

namespace nivora::render::gl {
namespace {

class ReadbackSurface final : public gpu::Surface {
public:
  explicit ReadbackSurface(HWND window) : window_(window) {}

  // Layered windows take premultiplied BGRA; GL converts on read-back.
  gpu::SurfaceCapabilities capabilities(const gpu::Adapter&) const override {
    return {{gpu::TextureFormat::bgra8_unorm}, {gpu::AlphaMode::premultiplied}};
  }

  Status configure(gpu::Device& device, const gpu::SurfaceConfig& config) override {
    target_.reset();
    presenter_.reset();
    gpu::TextureDesc desc;
    desc.label = "surface";
    desc.width = config.width;
    desc.height = config.height;
    desc.format = config.format;
    desc.usage = gpu::usage::RENDER_ATTACHMENT;
    auto texture = device.create_texture(desc);
    if (!texture.ok()) return Error{texture.error()};
    auto presenter = win32::LayeredPresenter::create(window_, config.width, config.height);
    if (!presenter.ok()) return Error{presenter.error()};
    target_ = std::static_pointer_cast<Texture>(texture.value());
    presenter_ = std::move(presenter.value());
    return Done{};
  }

  gpu::SurfaceTexture acquire() override {
    if (IsWindow(window_) == FALSE) return {gpu::AcquireStatus::lost, nullptr};
    if (!target_) return {gpu::AcquireStatus::outdated, nullptr};
    return {gpu::AcquireStatus::success, target_};
  }

  gpu::PresentStatus present() override {
    if (!target_) return gpu::PresentStatus::outdated;
    const auto& gl = api();
    gl.BindFramebuffer(GL_READ_FRAMEBUFFER, target_->framebuffer());
    gl.PixelStorei(GL_PACK_ALIGNMENT, 4);
    // Memory row 0 of the texture is the frame's top row, as the DIB wants it.
    gl.ReadPixels(0, 0, static_cast<GLsizei>(presenter_->width()),
                  static_cast<GLsizei>(presenter_->height()), GL_BGRA, GL_UNSIGNED_BYTE,
                  presenter_->pixels().data());
    gl.BindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    if (auto shown = presenter_->present(); !shown.ok()) {
      log::debug(GL_LOG_TARGET, "quadro não apresentado: {}", shown.error());
      return IsWindow(window_) == FALSE ? gpu::PresentStatus::lost : gpu::PresentStatus::outdated;
    }
    return gpu::PresentStatus::success;
  }

private:
  HWND window_;
  std::shared_ptr<Texture> target_;
  std::unique_ptr<win32::LayeredPresenter> presenter_;
};

}  // namespace

std::shared_ptr<gpu::Surface> create_readback_surface(void* hwnd) {
  return std::make_shared<ReadbackSurface>(static_cast<HWND>(hwnd));
}

}  // namespace nivora::render::gl
