/*
 * Opens EGL on the X11 platform of a given connection and makes window surfaces for 32-bit ARGB
 * layer windows. open_egl_on_x11 checks for the X11 platform extension and reads the window's
 * visual and depth before it initializes a display. It then requires surfaceless contexts, picks a
 * config through config_for and records whether the driver is swrast. config_for turns each
 * candidate config into ConfigTraits and leaves the choice to choose_window_config.
 * create_egl_window_surface later checks each window against the visual the config was chosen for,
 * then creates a surface that shares the EglDisplay.
 */
#include "x11/egl_window_surface.h"

#include <EGL/eglext.h>

#include <array>
#include <vector>

#include "gl/egl_window_surface.h"
#include "gl/gl_objects.h"
#include "nivora/log.h"
#include "nivora/render/renderer.h"
#include "x11/window_config_choice.h"

#include <X11/Xlib.h>
// Xlib's Status macro would rename the result type.
#undef Status

namespace nivora::render::x11 {
namespace {

// Both open_egl_on_x11 and create_egl_window_surface refuse any window whose depth is not this.
constexpr int LAYER_DEPTH = 32;
// eglChooseConfig writes at most this many configs, and any further matches are dropped.
constexpr EGLint MAX_CONFIGS = 256;
// Mesa's software driver on X11 puts each swapped frame with core PutImage requests.
constexpr std::string_view SOFTWARE_DRIVER = "swrast";

// The Mesa driver behind `display` (EGL_MESA_query_driver); empty when unknown.
std::string_view driver_name(const gl::EglDisplay& display) {
  // An empty name never equals SOFTWARE_DRIVER, so without the extension the driver counts as not
  // software.
  if (!display.has_extension("EGL_MESA_query_driver")) return {};
  using GetDriverName = const char* (*)(EGLDisplay);
  // eglGetProcAddress gives null when the entry point is not offered, and that case also ends in
  // an empty view.
  const auto get = reinterpret_cast<GetDriverName>(eglGetProcAddress("eglGetDisplayDriverName"));
  const char* name = get != nullptr ? get(display.handle()) : nullptr;
  return name != nullptr ? std::string_view(name) : std::string_view();
}

struct WindowVisual {
  std::uint64_t id = 0;
  int depth = 0;
};

// XGetWindowAttributes returns 0 on failure, and a missing visual is treated the same, both as
// not_found.
Result<WindowVisual> visual_of(Display* display, Window window) {
  XWindowAttributes attributes{};
  if (XGetWindowAttributes(display, window, &attributes) == 0 || attributes.visual == nullptr) {
    return fail("janela X11 sem atributos", ErrorCode::not_found);
  }
  return WindowVisual{XVisualIDFromVisual(attributes.visual), attributes.depth};
}

Result<EGLConfig> config_for(EGLDisplay display, std::uint64_t visual, bool& matched) {
  // The list is EGL_NONE-terminated; eglChooseConfig treats the sizes as minimums, so configs with
  // wider channels can come back and are sorted out below.
  const EGLint wanted[] = {EGL_SURFACE_TYPE,    EGL_WINDOW_BIT, EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT,
                           EGL_COLOR_BUFFER_TYPE, EGL_RGB_BUFFER, EGL_RED_SIZE, 8, EGL_GREEN_SIZE, 8,
                           EGL_BLUE_SIZE, 8, EGL_ALPHA_SIZE, 8, EGL_NONE};
  std::vector<EGLConfig> configs(MAX_CONFIGS);
  EGLint count = 0;
  if (eglChooseConfig(display, wanted, configs.data(), MAX_CONFIGS, &count) != EGL_TRUE) {
    return Error{gl::egl_error_text("eglChooseConfig")};
  }
  // After this, configs and traits share indices, so the index chosen from traits selects the same
  // config.
  configs.resize(static_cast<std::size_t>(count));
  std::vector<ConfigTraits> traits;
  for (EGLConfig config : configs) {
    EGLint visual_id = 0;
    ConfigTraits t;
    // The calls' results are not checked, so any attribute that is not read keeps its zero
    // default, and a zero alpha_bits fails the alpha test.
    eglGetConfigAttrib(display, config, EGL_NATIVE_VISUAL_ID, &visual_id);
    eglGetConfigAttrib(display, config, EGL_ALPHA_SIZE, &t.alpha_bits);
    eglGetConfigAttrib(display, config, EGL_BUFFER_SIZE, &t.buffer_bits);
    // Widened so it compares directly with the id from XVisualIDFromVisual.
    t.native_visual = static_cast<std::uint64_t>(visual_id);
    traits.push_back(t);
  }
  const std::optional<std::size_t> chosen = choose_window_config(traits, visual);
  if (!chosen) return fail("nenhuma configuração EGL ARGB de 32 bits", ErrorCode::unsupported);
  // False when the fallback config of another visual was taken; the log line in open_egl_on_x11
  // reports it.
  matched = traits[*chosen].native_visual == visual;
  return configs[*chosen];
}

}  // namespace

// The window is checked before any EGL display is fetched, so a 24-bit window fails with
// unsupported and no EGL display is initialized.
Result<EglOnX11> open_egl_on_x11(void* x_display, std::uint64_t window) {
  // EGL_NO_DISPLAY asks for the client extensions; a null result means none can be read, and it is
  // refused like a missing extension.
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
  // The display is bound to the connection's default screen.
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
  // config_for writes visual_matched straight into the result.
  auto config = config_for(egl, opened.visual, opened.visual_matched);
  if (!config.ok()) return config.failure();
  opened.config = config.value();
  const std::string_view driver = driver_name(*opened.display);
  // Only an exact "swrast" sets the flag; an unknown (empty) driver name counts as hardware.
  opened.software_driver = driver == SOFTWARE_DRIVER;
  log::debug(LOG_TARGET, "EGL {}.{} X11 ({}), visual {}{}", major, minor, driver,
             gl::hex_code(static_cast<unsigned>(opened.visual)),
             opened.visual_matched ? "" : " (configuração de outro visual)");
  return opened;
}

// The attributes are read again for each window, since every layer window is a separate X window.
Result<std::shared_ptr<gpu::Surface>> create_egl_window_surface(const EglOnX11& egl, std::uint64_t window) {
  auto visual = visual_of(static_cast<Display*>(egl.x_display), static_cast<Window>(window));
  if (!visual.ok()) return visual.failure();
  // Both the id and the depth must match, because the config was chosen for exactly that visual.
  if (visual.value().id != egl.visual || visual.value().depth != LAYER_DEPTH) {
    return fail("a janela não tem o visual ARGB das camadas", ErrorCode::unsupported);
  }
  // The X11 window handle as the platform's native window (a pointer to it).
  Window native = static_cast<Window>(window);
  // The X11 platform takes a pointer to the Window; the local copy only has to live through this
  // call.
  EGLSurface surface = eglCreatePlatformWindowSurface(egl.display->handle(), egl.config, &native, nullptr);
  if (surface == EGL_NO_SURFACE) return Error{gl::egl_error_text("eglCreatePlatformWindowSurface")};
  return std::shared_ptr<gpu::Surface>(std::make_shared<gl::EglWindowSurface>(egl.display, surface));
}

}  // namespace nivora::render::x11
