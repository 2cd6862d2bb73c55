// A window surface of EGL that the GL backend presents to: each frame is drawn into
// a render target like every other frame of this backend, then made the window's
// by a GPU copy onto its EGLSurface and a swap that never waits for the display
// (the program's tick paces the frames). One context draws every layer: the
// window's surface becomes its draw surface for the copy. The window systems add
// what their windows need around the swap.
#pragma once

#include <EGL/egl.h>

#include <cstdint>
#include <memory>

#include "gl/egl_context.h"
#include "nivora/render/gpu.h"

namespace nivora::render::gl {

class EglWindowSurface : public gpu::Surface {
public:
  // Takes `surface`, an EGLSurface of `display`, and destroys it with itself.
  EglWindowSurface(std::shared_ptr<EglDisplay> display, EGLSurface surface);
  ~EglWindowSurface() override;
  EglWindowSurface(const EglWindowSurface&) = delete;
  EglWindowSurface& operator=(const EglWindowSurface&) = delete;

  // The compositors take ARGB windows as premultiplied.
  gpu::SurfaceCapabilities capabilities(const gpu::Adapter&) const override;
  Status configure(gpu::Device& device, const gpu::SurfaceConfig& config) override;
  gpu::SurfaceTexture acquire() override;
  gpu::PresentStatus present() override;

protected:
  // The window's own size follows the frame's (a Wayland window has no size of its own).
  virtual void resize_window(std::uint32_t, std::uint32_t) {}
  // False while the window system wants no new frame yet; acquire is then `occluded`.
  virtual bool ready_for_frame() const { return true; }
  // Just before the swap that shows a frame; `after_failed_swap` if that swap fails.
  virtual void before_swap() {}
  virtual void after_failed_swap() {}

private:
  gpu::PresentStatus refused(const char* what);

  std::shared_ptr<EglDisplay> display_;
  EGLSurface surface_;
  gpu::Device* device_ = nullptr;  // the device of the last configure
  std::shared_ptr<gpu::Texture> frame_;
  bool interval_set_ = false;
};

// The present status an EGL failure on a window surface means.
gpu::PresentStatus status_of_egl_error(EGLint error);

}  // namespace nivora::render::gl
