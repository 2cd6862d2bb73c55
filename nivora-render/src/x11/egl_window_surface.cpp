#include "x11/egl_window_surface.h"

#include <EGL/eglext.h>

#include <array>
#include <vector>

#include "gl/gl_objects.h"
#include "gl/window_copy.h"
#include "nivora/log.h"
#include "nivora/render/renderer.h"
#include "x11/window_config_choice.h"

#include <X11/Xlib.h>
// Xlib's Status macro would rename the result type.
#undef Status

namespace nivora::render::x11 {
namespace {

constexpr int LAYER_DEPTH = 32;
constexpr EGLint MAX_CONFIGS = 256;
// Mesa's software driver on X11 puts each swapped frame with core PutImage requests.
constexpr std::string_view SOFTWARE_DRIVER = "swrast";

// The Mesa driver behind `display` (EGL_MESA_query_driver); empty when unknown.
std::string_view driver_name(const gl::EglDisplay& display) {
  if (!display.has_extension("EGL_MESA_query_driver")) return {};
  using GetDriverName = const char* (*)(EGLDisplay);
  const auto get = reinterpret_cast<GetDriverName>(eglGetProcAddress("eglGetDisplayDriverName"));
  const char* name = get != nullptr ? get(display.handle()) : nullptr;
  return name != nullptr ? std::string_view(name) : std::string_view();
}

struct WindowVisual {
  std::uint64_t id = 0;
  int depth = 0;
};

Result<WindowVisual> visual_of(Display* display, Window window) {
  XWindowAttributes attributes{};
  if (XGetWindowAttributes(display, window, &attributes) == 0 || attributes.visual == nullptr) {
    return fail("janela X11 sem atributos", ErrorCode::not_found);
  }
  return WindowVisual{XVisualIDFromVisual(attributes.visual), attributes.depth};
}

Result<EGLConfig> config_for(EGLDisplay display, std::uint64_t visual, bool& matched) {
  const EGLint wanted[] = {EGL_SURFACE_TYPE,    EGL_WINDOW_BIT, EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT,
                           EGL_COLOR_BUFFER_TYPE, EGL_RGB_BUFFER, EGL_RED_SIZE, 8, EGL_GREEN_SIZE, 8,
                           EGL_BLUE_SIZE, 8, EGL_ALPHA_SIZE, 8, EGL_NONE};
  std::vector<EGLConfig> configs(MAX_CONFIGS);
  EGLint count = 0;
  if (eglChooseConfig(display, wanted, configs.data(), MAX_CONFIGS, &count) != EGL_TRUE) {
    return Error{gl::egl_error_text("eglChooseConfig")};
  }
  configs.resize(static_cast<std::size_t>(count));
  std::vector<ConfigTraits> traits;
  for (EGLConfig config : configs) {
    EGLint visual_id = 0;
    ConfigTraits t;
    eglGetConfigAttrib(display, config, EGL_NATIVE_VISUAL_ID, &visual_id);
    eglGetConfigAttrib(display, config, EGL_ALPHA_SIZE, &t.alpha_bits);
    eglGetConfigAttrib(display, config, EGL_BUFFER_SIZE, &t.buffer_bits);
    t.native_visual = static_cast<std::uint64_t>(visual_id);
    traits.push_back(t);
  }
  const std::optional<std::size_t> chosen = choose_window_config(traits, visual);
  if (!chosen) return fail("nenhuma configuração EGL ARGB de 32 bits", ErrorCode::unsupported);
  matched = traits[*chosen].native_visual == visual;
  return configs[*chosen];
}

// The present status an EGL failure on a window surface means.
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

class EglWindowSurface final : public gpu::Surface {
public:
  EglWindowSurface(std::shared_ptr<gl::EglDisplay> display, EGLSurface surface)
      : display_(std::move(display)), surface_(surface) {}
  ~EglWindowSurface() override {
    // A surface current on the thread would only be destroyed once released.
    if (eglGetCurrentSurface(EGL_DRAW) == surface_) {
      eglMakeCurrent(display_->handle(), EGL_NO_SURFACE, EGL_NO_SURFACE, eglGetCurrentContext());
    }
    eglDestroySurface(display_->handle(), surface_);
  }
  EglWindowSurface(const EglWindowSurface&) = delete;
  EglWindowSurface& operator=(const EglWindowSurface&) = delete;

  // The compositor takes ARGB windows as premultiplied.
  gpu::SurfaceCapabilities capabilities(const gpu::Adapter&) const override {
    return {{gpu::TextureFormat::bgra8_unorm}, {gpu::AlphaMode::premultiplied}};
  }

  Status configure(gpu::Device& device, const gpu::SurfaceConfig& config) override {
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
    return Done{};
  }

  gpu::SurfaceTexture acquire() override {
    if (!frame_) return {gpu::AcquireStatus::outdated, nullptr};
    if (!device_->health().ok()) return {gpu::AcquireStatus::device_lost, nullptr};
    return {gpu::AcquireStatus::success, frame_};
  }

  gpu::PresentStatus present() override {
    if (!frame_) return gpu::PresentStatus::outdated;
    if (!device_->health().ok()) return gpu::PresentStatus::device_lost;
    // One context draws every layer: the window becomes its draw surface for the copy.
    if (eglMakeCurrent(display_->handle(), surface_, surface_, eglGetCurrentContext()) != EGL_TRUE) {
      return refused("eglMakeCurrent");
    }
    if (!interval_set_) {
      // Our own tick paces the frames: a swap never waits for the display.
      if (eglSwapInterval(display_->handle(), 0) != EGL_TRUE) {
        log::debug(LOG_TARGET, "{}", gl::egl_error_text("eglSwapInterval"));
      }
      interval_set_ = true;
    }
    EGLint width = 0;
    EGLint height = 0;
    eglQuerySurface(display_->handle(), surface_, EGL_WIDTH, &width);
    eglQuerySurface(display_->handle(), surface_, EGL_HEIGHT, &height);
    if (const Status copied = gl::copy_to_window(*frame_, static_cast<std::uint32_t>(width),
                                                 static_cast<std::uint32_t>(height));
        !copied.ok()) {
      log::debug(LOG_TARGET, "quadro não copiado para a janela: {}", copied.error());
      return gpu::PresentStatus::outdated;
    }
    if (eglSwapBuffers(display_->handle(), surface_) != EGL_TRUE) return refused("eglSwapBuffers");
    return gpu::PresentStatus::success;
  }

private:
  gpu::PresentStatus refused(const char* what) {
    const EGLint error = eglGetError();
    log::debug(LOG_TARGET, "{}", gl::egl_error_text(what, error));
    return status_of_egl_error(error);
  }

  std::shared_ptr<gl::EglDisplay> display_;
  EGLSurface surface_;
  gpu::Device* device_ = nullptr;  // the device of the last configure
  std::shared_ptr<gpu::Texture> frame_;
  bool interval_set_ = false;
};

}  // namespace

Result<EglOnX11> open_egl_on_x11(void* x_display, std::uint64_t window) {
  const char* client = eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
  if (client == nullptr || std::string_view(client).find("EGL_KHR_platform_x11") == std::string_view::npos) {
    return fail("EGL sem a plataforma X11 (EGL_KHR_platform_x11)", ErrorCode::unsupported);
  }
  auto* display = static_cast<Display*>(x_display);
  auto visual = visual_of(display, static_cast<Window>(window));
  if (!visual.ok()) return visual.failure();
  if (visual.value().depth != LAYER_DEPTH) {
    return fail("a janela não tem 32 bits de profundidade", ErrorCode::unsupported);
  }
  const EGLAttrib attributes[] = {EGL_PLATFORM_X11_SCREEN_KHR, DefaultScreen(display), EGL_NONE};
  EGLDisplay egl = eglGetPlatformDisplay(EGL_PLATFORM_X11_KHR, x_display, attributes);
  if (egl == EGL_NO_DISPLAY) return Error{gl::egl_error_text("eglGetPlatformDisplay")};
  EGLint major = 0;
  EGLint minor = 0;
  if (eglInitialize(egl, &major, &minor) != EGL_TRUE) return Error{gl::egl_error_text("eglInitialize")};
  EglOnX11 opened;
  opened.display = std::make_shared<gl::EglDisplay>(egl);
  opened.x_display = x_display;
  opened.visual = visual.value().id;
  // The context is current without a window between frames (it draws into textures).
  if (!opened.display->has_extension("EGL_KHR_surfaceless_context")) {
    return fail("EGL X11 sem EGL_KHR_surfaceless_context", ErrorCode::unsupported);
  }
  auto config = config_for(egl, opened.visual, opened.visual_matched);
  if (!config.ok()) return config.failure();
  opened.config = config.value();
  const std::string_view driver = driver_name(*opened.display);
  opened.software_driver = driver == SOFTWARE_DRIVER;
  log::debug(LOG_TARGET, "EGL {}.{} X11 ({}), visual {}{}", major, minor, driver,
             gl::hex_code(static_cast<unsigned>(opened.visual)),
             opened.visual_matched ? "" : " (configuração de outro visual)");
  return opened;
}

Result<std::shared_ptr<gpu::Surface>> create_egl_window_surface(const EglOnX11& egl, std::uint64_t window) {
  auto visual = visual_of(static_cast<Display*>(egl.x_display), static_cast<Window>(window));
  if (!visual.ok()) return visual.failure();
  if (visual.value().id != egl.visual || visual.value().depth != LAYER_DEPTH) {
    return fail("a janela não tem o visual ARGB das camadas", ErrorCode::unsupported);
  }
  // The X11 window handle as the platform's native window (a pointer to it).
  Window native = static_cast<Window>(window);
  EGLSurface surface = eglCreatePlatformWindowSurface(egl.display->handle(), egl.config, &native, nullptr);
  if (surface == EGL_NO_SURFACE) return Error{gl::egl_error_text("eglCreatePlatformWindowSurface")};
  return std::shared_ptr<gpu::Surface>(std::make_shared<EglWindowSurface>(egl.display, surface));
}

}  // namespace nivora::render::x11
