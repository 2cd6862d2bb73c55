#include "wayland/egl_wayland_surface.h"

#include <EGL/eglext.h>
#include <wayland-client.h>
#include <wayland-egl.h>

#include <vector>

#include "gl/egl_window_surface.h"
#include "nivora/log.h"
#include "nivora/render/renderer.h"
#include "x11/window_config_choice.h"

namespace nivora::render::wayland {
namespace {

constexpr EGLint MAX_CONFIGS = 256;
// Mesa's Wayland configs name their pixel format (a DRM fourcc) where X11 names a
// visual: ARGB8888 keeps the alpha the compositor blends with.
constexpr std::uint64_t ARGB8888 = 0x34325241;  // 'A', 'R', '2', '4'

Result<EGLConfig> config_for_layers(EGLDisplay display) {
  const EGLint wanted[] = {EGL_SURFACE_TYPE,    EGL_WINDOW_BIT, EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT,
                           EGL_COLOR_BUFFER_TYPE, EGL_RGB_BUFFER, EGL_RED_SIZE, 8, EGL_GREEN_SIZE, 8,
                           EGL_BLUE_SIZE, 8, EGL_ALPHA_SIZE, 8, EGL_NONE};
  std::vector<EGLConfig> configs(MAX_CONFIGS);
  EGLint count = 0;
  if (eglChooseConfig(display, wanted, configs.data(), MAX_CONFIGS, &count) != EGL_TRUE) {
    return Error{gl::egl_error_text("eglChooseConfig")};
  }
  configs.resize(static_cast<std::size_t>(count));
  std::vector<x11::ConfigTraits> traits;
  for (EGLConfig config : configs) {
    EGLint format = 0;
    x11::ConfigTraits t;
    eglGetConfigAttrib(display, config, EGL_NATIVE_VISUAL_ID, &format);
    eglGetConfigAttrib(display, config, EGL_ALPHA_SIZE, &t.alpha_bits);
    eglGetConfigAttrib(display, config, EGL_BUFFER_SIZE, &t.buffer_bits);
    t.native_visual = static_cast<std::uint64_t>(format);
    traits.push_back(t);
  }
  const std::optional<std::size_t> chosen = x11::choose_window_config(traits, ARGB8888);
  if (!chosen) return fail("nenhuma configuração EGL ARGB de 32 bits", ErrorCode::unsupported);
  return configs[*chosen];
}

// The native window an EGLSurface is made on. A base of the surface below, named
// first, so that it is destroyed after the EGLSurface that draws into it.
struct NativeWindow {
  explicit NativeWindow(wl_egl_window* made) : window(made) {}
  ~NativeWindow() { wl_egl_window_destroy(window); }
  NativeWindow(const NativeWindow&) = delete;
  NativeWindow& operator=(const NativeWindow&) = delete;
  wl_egl_window* window;
};

// The wl_egl_window follows the frame's size; each frame waits for the compositor to
// have shown the one before (its frame callback), so nothing is drawn while the
// surface is hidden and no frame is drawn that the compositor would drop.
class EglWaylandSurface final : private NativeWindow, public gl::EglWindowSurface {
public:
  EglWaylandSurface(std::shared_ptr<gl::EglDisplay> display, EGLSurface egl, wl_surface* surface,
                    wl_egl_window* native)
      : NativeWindow(native), gl::EglWindowSurface(std::move(display), egl), surface_(surface) {}
  ~EglWaylandSurface() override {
    // No callback may reach this object once it is gone.
    if (frame_callback_ != nullptr) wl_callback_destroy(frame_callback_);
  }
  EglWaylandSurface(const EglWaylandSurface&) = delete;
  EglWaylandSurface& operator=(const EglWaylandSurface&) = delete;

protected:
  void resize_window(std::uint32_t width, std::uint32_t height) override {
    wl_egl_window_resize(window, static_cast<int>(width), static_cast<int>(height), 0, 0);
  }
  bool ready_for_frame() const override { return frame_callback_ == nullptr; }
  void before_swap() override {
    frame_callback_ = wl_surface_frame(surface_);
    if (frame_callback_ != nullptr) wl_callback_add_listener(frame_callback_, &FRAME_LISTENER, this);
  }
  void after_failed_swap() override {
    if (frame_callback_ != nullptr) wl_callback_destroy(frame_callback_);
    frame_callback_ = nullptr;
  }

private:
  static void frame_done(void* data, wl_callback* callback, std::uint32_t) {
    wl_callback_destroy(callback);
    static_cast<EglWaylandSurface*>(data)->frame_callback_ = nullptr;
  }
  static constexpr wl_callback_listener FRAME_LISTENER = {&EglWaylandSurface::frame_done};

  wl_surface* surface_;
  wl_callback* frame_callback_ = nullptr;
};

}  // namespace

Result<EglOnWayland> open_egl_on_wayland(wl_display* connection) {
  const char* client = eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
  if (client == nullptr || std::string_view(client).find("EGL_KHR_platform_wayland") == std::string_view::npos) {
    return fail("EGL sem a plataforma Wayland (EGL_KHR_platform_wayland)", ErrorCode::unsupported);
  }
  EGLDisplay egl = eglGetPlatformDisplay(EGL_PLATFORM_WAYLAND_KHR, connection, nullptr);
  if (egl == EGL_NO_DISPLAY) return Error{gl::egl_error_text("eglGetPlatformDisplay")};
  EGLint major = 0;
  EGLint minor = 0;
  if (eglInitialize(egl, &major, &minor) != EGL_TRUE) return Error{gl::egl_error_text("eglInitialize")};
  EglOnWayland opened;
  opened.display = std::make_shared<gl::EglDisplay>(egl);
  opened.connection = connection;
  // The context is current without a window between frames (it draws into textures).
  if (!opened.display->has_extension("EGL_KHR_surfaceless_context")) {
    return fail("EGL Wayland sem EGL_KHR_surfaceless_context", ErrorCode::unsupported);
  }
  auto config = config_for_layers(egl);
  if (!config.ok()) return config.failure();
  opened.config = config.value();
  log::debug(LOG_TARGET, "EGL {}.{} Wayland", major, minor);
  return opened;
}

Result<std::shared_ptr<gpu::Surface>> create_egl_wayland_surface(const EglOnWayland& egl, wl_surface* surface) {
  // The real size comes with the surface's first configure.
  constexpr int INITIAL_SIZE = 1;
  wl_egl_window* window = wl_egl_window_create(surface, INITIAL_SIZE, INITIAL_SIZE);
  if (window == nullptr) return fail("wl_egl_window_create falhou");
  EGLSurface drawn = eglCreatePlatformWindowSurface(egl.display->handle(), egl.config, window, nullptr);
  if (drawn == EGL_NO_SURFACE) {
    std::string why = gl::egl_error_text("eglCreatePlatformWindowSurface");
    wl_egl_window_destroy(window);
    return Error{why};
  }
  return std::shared_ptr<gpu::Surface>(std::make_shared<EglWaylandSurface>(egl.display, drawn, surface, window));
}

}  // namespace nivora::render::wayland
