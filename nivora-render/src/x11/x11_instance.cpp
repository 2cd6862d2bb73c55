#include "nivora/render/gl_backend.h"
#include "nivora/render/x11_backend.h"
#include "x11/window_image_sink.h"

namespace nivora::render::x11 {
namespace {

class Instance final : public gpu::Instance {
public:
  explicit Instance(std::shared_ptr<gpu::Instance> headless) : headless_(std::move(headless)) {}

  Result<std::shared_ptr<gpu::Adapter>> request_adapter(const gpu::AdapterOptions& options) override {
    gpu::AdapterOptions offscreen = options;
    offscreen.compatible_surface = nullptr;  // every adapter draws offscreen
    return headless_->request_adapter(offscreen);
  }

  Result<std::shared_ptr<gpu::Surface>> create_surface(const gpu::SurfaceSource& source) override {
    if (source.kind != gpu::SurfaceSource::Kind::x11 || source.x11_display == nullptr ||
        source.x11_window == 0) {
      return fail("a apresentação X11 só aceita janelas X11", ErrorCode::invalid_input);
    }
    return create_readback_surface(gl::create_frame_reader(),
                                   create_window_image_sink(source.x11_display, source.x11_window));
  }

private:
  std::shared_ptr<gpu::Instance> headless_;
};

}  // namespace

Result<std::shared_ptr<gpu::Instance>> create_instance() {
  auto headless = gl::create_headless_instance();
  if (!headless.ok()) return headless.failure();
  return std::shared_ptr<gpu::Instance>(std::make_shared<Instance>(headless.value()));
}

}  // namespace nivora::render::x11
