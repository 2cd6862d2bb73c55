// EGL displays and the OpenGL context made on them. The context is the same on
// every EGL platform: surfaceless for headless drawing, X11 for drawing into
// windows (whose surfaces are window-system code, kept apart).
#pragma once

#include <EGL/egl.h>

#include <memory>
#include <string>

#include "nivora/base/result.h"
#include "nivora/render/gpu.h"

namespace nivora::render::gl {

// An initialised EGL display, terminated with its last user (contexts and
// surfaces keep it).
class EglDisplay {
public:
  explicit EglDisplay(EGLDisplay display) : display_(display) {}
  ~EglDisplay();
  EglDisplay(const EglDisplay&) = delete;
  EglDisplay& operator=(const EglDisplay&) = delete;

  EGLDisplay handle() const { return display_; }
  bool has_extension(std::string_view name) const;

private:
  EGLDisplay display_;
};

// "<what> falhou (EGL 0x3003)", with `error` (by default the thread's last EGL error).
std::string egl_error_text(const char* what, EGLint error = eglGetError());

// An adapter on a new OpenGL 3.3 core context of `display`, current on this
// thread with no surface bound. `config` is the config of the window surfaces
// the context will draw into, or EGL_NO_CONFIG_KHR for none.
Result<std::shared_ptr<gpu::Adapter>> create_egl_adapter(std::shared_ptr<EglDisplay> display,
                                                         EGLConfig config);

}  // namespace nivora::render::gl
