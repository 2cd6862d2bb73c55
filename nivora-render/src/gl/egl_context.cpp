// The GL context on EGL, and Mesa's surfaceless EGL platform: headless
// rendering into textures, for tests and tools on Linux.
#include "gl/egl_context.h"

#include <EGL/eglext.h>

#include "gl/gl_adapter.h"
#include "nivora/log.h"
#include "nivora/render/gl_backend.h"

namespace nivora::render::gl {

EglDisplay::~EglDisplay() {
  eglTerminate(display_);
  eglReleaseThread();
}

bool EglDisplay::has_extension(std::string_view name) const {
  const char* extensions = eglQueryString(display_, EGL_EXTENSIONS);
  if (extensions == nullptr) return false;
  const std::string_view list(extensions);
  for (std::size_t at = list.find(name); at != std::string_view::npos; at = list.find(name, at + 1)) {
    const std::size_t end = at + name.size();
    const bool whole = (at == 0 || list[at - 1] == ' ') && (end == list.size() || list[end] == ' ');
    if (whole) return true;
  }
  return false;
}

std::string egl_error_text(const char* what, EGLint error) {
  return log::format("{} falhou (EGL {})", what, hex_code(static_cast<unsigned>(error)));
}

namespace {

void* egl_lookup(const char* name) { return reinterpret_cast<void*>(eglGetProcAddress(name)); }

class EglContext final : public Context {
public:
  // `context` is current on this thread.
  EglContext(std::shared_ptr<EglDisplay> display, EGLContext context)
      : display_(std::move(display)), context_(context) {
    became_current();
  }
  ~EglContext() override {
    // A context replaced after a lost device goes last, while its successor is
    // current: only a context that is still current itself is released.
    if (eglGetCurrentContext() == context_) {
      eglMakeCurrent(display_->handle(), EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    }
    eglDestroyContext(display_->handle(), context_);
  }

private:
  std::shared_ptr<EglDisplay> display_;
  EGLContext context_;
};

class SurfacelessInstance final : public gpu::Instance {
public:
  explicit SurfacelessInstance(std::shared_ptr<EglDisplay> display) : display_(std::move(display)) {}

  Result<std::shared_ptr<gpu::Adapter>> request_adapter(const gpu::AdapterOptions&) override {
    // Surfaceless: no config and no drawable; rendering goes to framebuffer objects.
    return create_egl_adapter(display_, EGL_NO_CONFIG_KHR);
  }

  Result<std::shared_ptr<gpu::Surface>> create_surface(const gpu::SurfaceSource&) override {
    return Error{"o contexto EGL sem superfície não apresenta em janelas"};
  }

private:
  std::shared_ptr<EglDisplay> display_;
};

}  // namespace

Result<std::shared_ptr<gpu::Adapter>> create_egl_adapter(std::shared_ptr<EglDisplay> display,
                                                         EGLConfig config) {
  if (eglBindAPI(EGL_OPENGL_API) != EGL_TRUE) return Error{egl_error_text("eglBindAPI")};
  const EGLint attributes[] = {EGL_CONTEXT_MAJOR_VERSION, 3,
                               EGL_CONTEXT_MINOR_VERSION, 3,
                               EGL_CONTEXT_OPENGL_PROFILE_MASK, EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT,
                               EGL_NONE};
  EGLContext context = eglCreateContext(display->handle(), config, EGL_NO_CONTEXT, attributes);
  if (context == EGL_NO_CONTEXT) return Error{egl_error_text("eglCreateContext")};
  if (eglMakeCurrent(display->handle(), EGL_NO_SURFACE, EGL_NO_SURFACE, context) != EGL_TRUE) {
    std::string text = egl_error_text("eglMakeCurrent");
    eglDestroyContext(display->handle(), context);
    return Error{text};
  }
  return adapter_for_context(std::make_shared<EglContext>(std::move(display), context), egl_lookup);
}

Result<std::shared_ptr<gpu::Instance>> create_headless_instance() {
  const char* extensions = eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
  if (extensions == nullptr || std::string_view(extensions).find("EGL_MESA_platform_surfaceless") ==
                                   std::string_view::npos) {
    return Error{"EGL sem a plataforma surfaceless (EGL_MESA_platform_surfaceless)"};
  }
  auto get_platform_display = reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(
      eglGetProcAddress("eglGetPlatformDisplayEXT"));
  if (get_platform_display == nullptr) return Error{"eglGetPlatformDisplayEXT indisponível"};
  EGLDisplay display = get_platform_display(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
  if (display == EGL_NO_DISPLAY) return Error{egl_error_text("eglGetPlatformDisplayEXT")};
  EGLint major = 0;
  EGLint minor = 0;
  if (eglInitialize(display, &major, &minor) != EGL_TRUE) return Error{egl_error_text("eglInitialize")};
  auto owner = std::make_shared<EglDisplay>(display);
  log::debug(GL_LOG_TARGET, "EGL {}.{} surfaceless", major, minor);
  return std::shared_ptr<gpu::Instance>(std::make_shared<SurfacelessInstance>(std::move(owner)));
}

}  // namespace nivora::render::gl
