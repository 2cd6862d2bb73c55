// The GL context on Mesa's surfaceless EGL platform: headless rendering into
// textures, for tests and tools on Linux.
#include <EGL/egl.h>
#include <EGL/eglext.h>

#include "gl/gl_adapter.h"
#include "nivora/log.h"
#include "nivora/render/gl_backend.h"

namespace nivora::render::gl {
namespace {

std::string egl_error_text(const char* what) {
  return log::format("{} falhou (EGL {})", what, hex_code(static_cast<unsigned>(eglGetError())));
}

void* egl_lookup(const char* name) { return reinterpret_cast<void*>(eglGetProcAddress(name)); }

struct EglDisplay {
  EGLDisplay display = EGL_NO_DISPLAY;
  ~EglDisplay() {
    eglTerminate(display);
    eglReleaseThread();
  }
};

class EglContext final : public Context {
public:
  // `context` is current on this thread.
  EglContext(std::shared_ptr<EglDisplay> display, EGLContext context)
      : display_(std::move(display)), context_(context) {
    became_current();
  }
  ~EglContext() override {
    eglMakeCurrent(display_->display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    eglDestroyContext(display_->display, context_);
  }

private:
  std::shared_ptr<EglDisplay> display_;
  EGLContext context_;
};

class Instance final : public gpu::Instance {
public:
  explicit Instance(std::shared_ptr<EglDisplay> display) : display_(std::move(display)) {}

  Result<std::shared_ptr<gpu::Adapter>> request_adapter(const gpu::AdapterOptions&) override {
    if (eglBindAPI(EGL_OPENGL_API) != EGL_TRUE) return Error{egl_error_text("eglBindAPI")};
    const EGLint attributes[] = {EGL_CONTEXT_MAJOR_VERSION, 3,
                                 EGL_CONTEXT_MINOR_VERSION, 3,
                                 EGL_CONTEXT_OPENGL_PROFILE_MASK, EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT,
                                 EGL_NONE};
    // Surfaceless: no config and no drawable; rendering goes to framebuffer objects.
    EGLContext context = eglCreateContext(display_->display, EGL_NO_CONFIG_KHR, EGL_NO_CONTEXT, attributes);
    if (context == EGL_NO_CONTEXT) return Error{egl_error_text("eglCreateContext")};
    if (eglMakeCurrent(display_->display, EGL_NO_SURFACE, EGL_NO_SURFACE, context) != EGL_TRUE) {
      std::string text = egl_error_text("eglMakeCurrent");
      eglDestroyContext(display_->display, context);
      return Error{text};
    }
    return adapter_for_context(std::make_shared<EglContext>(display_, context), egl_lookup);
  }

  Result<std::shared_ptr<gpu::Surface>> create_surface(const gpu::SurfaceSource&) override {
    return Error{"o contexto EGL sem superfície não apresenta em janelas"};
  }

private:
  std::shared_ptr<EglDisplay> display_;
};

}  // namespace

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
  auto owner = std::make_shared<EglDisplay>();
  owner->display = display;
  log::debug(GL_LOG_TARGET, "EGL {}.{} surfaceless", major, minor);
  return std::shared_ptr<gpu::Instance>(std::make_shared<Instance>(std::move(owner)));
}

}  // namespace nivora::render::gl
