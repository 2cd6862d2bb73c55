#include <EGL/egl.h>
#include <EGL/eglext.h>

#include "gl/gl_objects.h"
#include "nivora/log.h"
#include "nivora/render/gl_backend.h"

namespace nivora::render::gl {
namespace {

std::string egl_error_text(const char* what) {
  return log::format("{} falhou (EGL {})", what, hex_code(static_cast<unsigned>(eglGetError())));
}

// One GL 3.3 core context on the surfaceless display: the adapter and, once
// current, the device. The context stays current on the creating thread.
class Adapter final : public gpu::Adapter {
public:
  explicit Adapter(std::shared_ptr<Context> context) : context_(std::move(context)) {}

  std::string info() const override {
    const auto& gl = api();
    const auto text = [&](GLenum name) {
      const GLubyte* value = gl.GetString(name);
      return value ? std::string(reinterpret_cast<const char*>(value)) : std::string("?");
    };
    return log::format("{} ({}), OpenGL {}, backend Gl", text(GL_RENDERER), text(GL_VENDOR),
                       text(GL_VERSION));
  }

  gpu::Limits limits() const override {
    GLint max_size = 0;
    api().GetIntegerv(GL_MAX_TEXTURE_SIZE, &max_size);
    gpu::Limits limits;
    limits.max_texture_dimension_1d = static_cast<std::uint32_t>(max_size);
    limits.max_texture_dimension_2d = static_cast<std::uint32_t>(max_size);
    return limits;
  }

  Result<gpu::DeviceAndQueue> request_device(const gpu::DeviceDesc& desc) override {
    if (desc.required_limits.max_texture_dimension_2d > limits().max_texture_dimension_2d) {
      return Error{"limite de textura acima do que o adaptador oferece"};
    }
    return gpu::DeviceAndQueue{std::make_shared<Device>(context_), std::make_shared<Queue>()};
  }

private:
  std::shared_ptr<Context> context_;
};

class Instance final : public gpu::Instance {
public:
  explicit Instance(std::shared_ptr<Display> display) : display_(std::move(display)) {}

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
    const char* missing = nullptr;
    if (!load_functions(&missing)) {
      eglMakeCurrent(display_->display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
      eglDestroyContext(display_->display, context);
      return Error{log::format("função OpenGL ausente: {}", missing)};
    }
    auto owner = std::make_shared<Context>();
    owner->display = display_;
    owner->context = context;
    return std::shared_ptr<gpu::Adapter>(std::make_shared<Adapter>(std::move(owner)));
  }

  Result<std::shared_ptr<gpu::Surface>> create_surface(const gpu::SurfaceSource&) override {
    return Error{"o contexto EGL sem superfície não apresenta em janelas"};
  }

private:
  std::shared_ptr<Display> display_;
};

}  // namespace

Display::~Display() {
  eglTerminate(display);
  eglReleaseThread();
}

Context::~Context() {
  eglMakeCurrent(display->display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
  eglDestroyContext(display->display, context);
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
  auto owner = std::make_shared<Display>();
  owner->display = display;
  log::debug(GL_LOG_TARGET, "EGL {}.{} surfaceless", major, minor);
  return std::shared_ptr<gpu::Instance>(std::make_shared<Instance>(std::move(owner)));
}

void wait_idle() { api().Finish(); }

}  // namespace nivora::render::gl
