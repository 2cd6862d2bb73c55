#include <optional>
#include <string_view>

#include "nivora/log.h"
#include "nivora/render/renderer.h"
#include "nivora/render/wayland_backend.h"
#include "wayland/egl_wayland_surface.h"

namespace nivora::render::wayland {
namespace {

constexpr std::string_view WINDOW_SURFACE_PATH = "OpenGL 3.3 (EGL Wayland) + wl_egl_window";

// EGL is opened on the connection of the first surface: the context must be made on
// the display the window surfaces belong to, before the adapter is asked for.
class Instance final : public gpu::Instance {
public:
  Result<std::shared_ptr<gpu::Adapter>> request_adapter(const gpu::AdapterOptions&) override {
    if (!egl_) return fail("o contexto Wayland faz-se na primeira superfície", ErrorCode::unsupported);
    return gl::create_egl_adapter(egl_->display, egl_->config);
  }

  Result<std::shared_ptr<gpu::Surface>> create_surface(const gpu::SurfaceSource& source) override {
    if (source.kind != gpu::SurfaceSource::Kind::wayland || source.wayland_display == nullptr ||
        source.wayland_surface == nullptr) {
      return fail("a apresentação Wayland só aceita superfícies Wayland", ErrorCode::invalid_input);
    }
    auto* connection = static_cast<wl_display*>(source.wayland_display);
    if (!egl_) {
      auto opened = open_egl_on_wayland(connection);
      if (!opened.ok()) return opened.failure();
      egl_ = std::move(opened).value();
      log::info(LOG_TARGET, "GPU: a usar {}", WINDOW_SURFACE_PATH);
    }
    if (connection != egl_->connection) return fail("superfície de outra ligação Wayland", ErrorCode::invalid_input);
    return create_egl_wayland_surface(*egl_, static_cast<wl_surface*>(source.wayland_surface));
  }

private:
  std::optional<EglOnWayland> egl_;
};

}  // namespace

Result<std::shared_ptr<gpu::Instance>> create_instance() {
  return std::shared_ptr<gpu::Instance>(std::make_shared<Instance>());
}

}  // namespace nivora::render::wayland
