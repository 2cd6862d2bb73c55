#include <cstdlib>
#include <optional>
#include <string_view>

#include "nivora/log.h"
#include "nivora/render/gl_backend.h"
#include "nivora/render/renderer.h"
#include "nivora/render/x11_backend.h"
#include "x11/egl_window_surface.h"
#include "x11/window_image_sink.h"

namespace nivora::render::x11 {
namespace {

constexpr std::string_view WINDOW_SURFACE_PATH = "OpenGL 3.3 (EGL X11) + superfície de janela";
constexpr std::string_view READ_BACK_PATH = "OpenGL 3.3 (EGL) + leitura para imagem X11";
constexpr const char* SOFTWARE_DRIVER_REFUSAL =
    "o EGL X11 desenha por software (swrast) e enviaria cada quadro inteiro pela ligação X; "
    "a leitura para memória partilhada custa menos";

Presentation presentation_from_environment() {
  const char* name = std::getenv(PRESENTATION_ENVIRONMENT);
  if (name == nullptr || *name == '\0') return Presentation::automatic;
  const std::string_view wanted(name);
  if (wanted == "window_surface") return Presentation::window_surface;
  if (wanted == "read_back") return Presentation::read_back;
  log::warn(LOG_TARGET, "{}={} desconhecido (window_surface ou read_back); a escolher sozinho",
            PRESENTATION_ENVIRONMENT, wanted);
  return Presentation::automatic;
}

// Chooses per window between a window surface and read-back. The context must
// be made on the display the window surfaces belong to, so EGL on X11 is opened
// at the first window, before the adapter is asked for (the renderer creates its
// first surface first); after a headless adapter no window surface is made.
class Instance final : public gpu::Instance {
public:
  Instance(std::shared_ptr<gpu::Instance> headless, Presentation wanted)
      : headless_(std::move(headless)), wanted_(wanted) {}

  Result<std::shared_ptr<gpu::Adapter>> request_adapter(const gpu::AdapterOptions& options) override {
    if (direct_) return gl::create_egl_adapter(direct_->display, direct_->config);
    headless_adapter_given_ = true;
    gpu::AdapterOptions offscreen = options;
    offscreen.compatible_surface = nullptr;  // every adapter draws offscreen
    return headless_->request_adapter(offscreen);
  }

  Result<std::shared_ptr<gpu::Surface>> create_surface(const gpu::SurfaceSource& source) override {
    if (source.kind != gpu::SurfaceSource::Kind::x11 || source.x11_display == nullptr ||
        source.x11_window == 0) {
      return fail("a apresentação X11 só aceita janelas X11", ErrorCode::invalid_input);
    }
    if (auto direct = window_surface(source); direct.ok()) {
      note_path(WINDOW_SURFACE_PATH);
      return direct;
    } else {
      refuse_once(direct.error());
    }
    note_path(READ_BACK_PATH);
    return create_readback_surface(gl::create_frame_reader(),
                                   create_window_image_sink(source.x11_display, source.x11_window));
  }

private:
  Result<std::shared_ptr<gpu::Surface>> window_surface(const gpu::SurfaceSource& source) {
    if (wanted_ == Presentation::read_back) return Error{"pedida só a leitura de volta"};
    if (!direct_tried_) {
      direct_tried_ = true;
      auto opened = headless_adapter_given_ ? Result<EglOnX11>(Error{"o contexto já foi criado sem janela"})
                                            : open_egl_on_x11(source.x11_display, source.x11_window);
      if (opened.ok() && opened.value().software_driver && wanted_ == Presentation::automatic &&
          shared_memory_available(source.x11_display)) {
        opened = Result<EglOnX11>(Error{SOFTWARE_DRIVER_REFUSAL});  // the display is let go at once
      }
      if (opened.ok()) {
        direct_ = std::move(opened).value();
      } else {
        direct_refusal_ = opened.error();
      }
    }
    if (!direct_) return Error{direct_refusal_};
    if (source.x11_display != direct_->x_display) return Error{"janela de outra ligação X"};
    return create_egl_window_surface(*direct_, source.x11_window);
  }

  // The first reason only: a desktop that refuses one window refuses them all
  // the same way, and layers are made again at every monitor change.
  void refuse_once(const std::string& why) {
    if (refusal_logged_) return;
    refusal_logged_ = true;
    log::info(LOG_TARGET, "GPU: superfície de janela EGL recusada: {}", why);
  }

  void note_path(std::string_view path) {
    if (path == last_path_) return;
    last_path_ = path;
    log::info(LOG_TARGET, "GPU: a usar {}", path);
  }

  std::shared_ptr<gpu::Instance> headless_;
  Presentation wanted_;
  bool headless_adapter_given_ = false;
  bool direct_tried_ = false;
  std::optional<EglOnX11> direct_;
  std::string direct_refusal_;
  bool refusal_logged_ = false;
  std::string_view last_path_;
};

}  // namespace

Result<std::shared_ptr<gpu::Instance>> create_instance(Presentation wanted) {
  auto headless = gl::create_headless_instance();
  if (!headless.ok()) return headless.failure();
  return std::shared_ptr<gpu::Instance>(std::make_shared<Instance>(headless.value(), wanted));
}

Result<std::shared_ptr<gpu::Instance>> create_instance() {
  return create_instance(presentation_from_environment());
}

}  // namespace nivora::render::x11
