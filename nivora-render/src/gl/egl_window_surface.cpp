#include "gl/egl_window_surface.h"

#include "gl/window_copy.h"
#include "nivora/log.h"
#include "nivora/render/renderer.h"

namespace nivora::render::gl {

gpu::PresentStatus status_of_egl_error(EGLint error) {
  switch (error) {
    case EGL_BAD_NATIVE_WINDOW:
    case EGL_BAD_SURFACE:
      return gpu::PresentStatus::lost;
    case EGL_CONTEXT_LOST:
      return gpu::PresentStatus::device_lost;
    default:
      return gpu::PresentStatus::outdated;
  }
}

EglWindowSurface::EglWindowSurface(std::shared_ptr<EglDisplay> display, EGLSurface surface)
    : display_(std::move(display)), surface_(surface) {}

EglWindowSurface::~EglWindowSurface() {
  // A surface current on the thread would only be destroyed once released.
  if (eglGetCurrentSurface(EGL_DRAW) == surface_) {
    eglMakeCurrent(display_->handle(), EGL_NO_SURFACE, EGL_NO_SURFACE, eglGetCurrentContext());
  }
  eglDestroySurface(display_->handle(), surface_);
}

gpu::SurfaceCapabilities EglWindowSurface::capabilities(const gpu::Adapter&) const {
  return {{gpu::TextureFormat::bgra8_unorm}, {gpu::AlphaMode::premultiplied}};
}

Status EglWindowSurface::configure(gpu::Device& device, const gpu::SurfaceConfig& config) {
  frame_.reset();
  device_ = &device;
  if (auto health = device.health(); !health.ok()) return health;
  gpu::TextureDesc desc;
  desc.label = "window frame";
  desc.width = config.width;
  desc.height = config.height;
  desc.format = config.format;
  desc.usage = gpu::usage::RENDER_ATTACHMENT;
  auto frame = device.create_texture(desc);
  if (!frame.ok()) return frame.failure();
  frame_ = std::move(frame.value());
  resize_window(config.width, config.height);
  return Done{};
}

gpu::SurfaceTexture EglWindowSurface::acquire() {
  if (!frame_) return {gpu::AcquireStatus::outdated, nullptr};
  if (!device_->health().ok()) return {gpu::AcquireStatus::device_lost, nullptr};
  if (!ready_for_frame()) return {gpu::AcquireStatus::occluded, nullptr};
  return {gpu::AcquireStatus::success, frame_};
}

gpu::PresentStatus EglWindowSurface::present() {
  if (!frame_) return gpu::PresentStatus::outdated;
  if (!device_->health().ok()) return gpu::PresentStatus::device_lost;
  if (eglMakeCurrent(display_->handle(), surface_, surface_, eglGetCurrentContext()) != EGL_TRUE) {
    return refused("eglMakeCurrent");
  }
  if (!interval_set_) {
    // Our own tick paces the frames: a swap never waits for the display.
    if (eglSwapInterval(display_->handle(), 0) != EGL_TRUE) {
      log::debug(LOG_TARGET, "{}", egl_error_text("eglSwapInterval"));
    }
    interval_set_ = true;
  }
  EGLint width = 0;
  EGLint height = 0;
  eglQuerySurface(display_->handle(), surface_, EGL_WIDTH, &width);
  eglQuerySurface(display_->handle(), surface_, EGL_HEIGHT, &height);
  if (const Status copied =
          copy_to_window(*frame_, static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height));
      !copied.ok()) {
    log::debug(LOG_TARGET, "quadro não copiado para a janela: {}", copied.error());
    return gpu::PresentStatus::outdated;
  }
  before_swap();
  if (eglSwapBuffers(display_->handle(), surface_) != EGL_TRUE) {
    after_failed_swap();
    return refused("eglSwapBuffers");
  }
  return gpu::PresentStatus::success;
}

gpu::PresentStatus EglWindowSurface::refused(const char* what) {
  const EGLint error = eglGetError();
  log::debug(LOG_TARGET, "{}", egl_error_text(what, error));
  return status_of_egl_error(error);
}

}  // namespace nivora::render::gl
