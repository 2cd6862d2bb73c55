// The GL context on Windows: WGL on a hidden window of our own. The context
// never draws to that window; rendering goes to textures, and layer windows get
// their frames through the read-back surface.
#include <windows.h>

#include "gl/gl_adapter.h"
// After the GL types, which it uses.
#include <GL/wglext.h>
#include "win32/layered_window_sink.h"
#include "nivora/log.h"
#include "nivora/render/gl_backend.h"

namespace nivora::render::gl {
namespace {

constexpr wchar_t WINDOW_CLASS[] = L"NivoraGlContext";

std::string win32_error_text(const char* what) {
  return log::format("{} falhou (erro {})", what, static_cast<unsigned long>(GetLastError()));
}

// wglGetProcAddress knows only extension and post-1.1 entry points; the 1.1
// ones come from opengl32.dll itself. Some drivers return small sentinels
// instead of null for names they do not know.
void* wgl_lookup(const char* name) {
  PROC proc = wglGetProcAddress(name);
  const auto value = reinterpret_cast<std::intptr_t>(proc);
  if (value == 0 || value == 1 || value == 2 || value == 3 || value == -1) {
    HMODULE library = GetModuleHandleW(L"opengl32.dll");
    proc = library != nullptr ? GetProcAddress(library, name) : nullptr;
  }
  return reinterpret_cast<void*>(proc);
}

class WglContext final : public Context {
public:
  ~WglContext() override {
    if (context != nullptr) {
      // A context replaced after a lost device goes last, while its successor is
      // current: only a context that is still current itself is released.
      if (wglGetCurrentContext() == context) wglMakeCurrent(nullptr, nullptr);
      wglDeleteContext(context);
    }
    if (dc != nullptr) ReleaseDC(window, dc);
    if (window != nullptr) DestroyWindow(window);
  }
  HWND window = nullptr;
  HDC dc = nullptr;
  HGLRC context = nullptr;
};

bool register_window_class() {
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof(wc);
  wc.style = CS_OWNDC;
  wc.lpfnWndProc = DefWindowProcW;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.lpszClassName = WINDOW_CLASS;
  return RegisterClassExW(&wc) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
}

// A 3.3 core context, robust (reporting resets) where the driver offers it.
HGLRC create_core_context(HDC dc, PFNWGLCREATECONTEXTATTRIBSARBPROC create) {
  const int robust[] = {WGL_CONTEXT_MAJOR_VERSION_ARB, 3,
                        WGL_CONTEXT_MINOR_VERSION_ARB, 3,
                        WGL_CONTEXT_PROFILE_MASK_ARB, WGL_CONTEXT_CORE_PROFILE_BIT_ARB,
                        WGL_CONTEXT_FLAGS_ARB, WGL_CONTEXT_ROBUST_ACCESS_BIT_ARB,
                        WGL_CONTEXT_RESET_NOTIFICATION_STRATEGY_ARB, WGL_LOSE_CONTEXT_ON_RESET_ARB,
                        0};
  if (HGLRC context = create(dc, nullptr, robust)) return context;
  const int plain[] = {WGL_CONTEXT_MAJOR_VERSION_ARB, 3,
                       WGL_CONTEXT_MINOR_VERSION_ARB, 3,
                       WGL_CONTEXT_PROFILE_MASK_ARB, WGL_CONTEXT_CORE_PROFILE_BIT_ARB,
                       0};
  return create(dc, nullptr, plain);
}

Result<std::shared_ptr<WglContext>> create_context() {
  if (!register_window_class()) return Error{win32_error_text("RegisterClassExW")};
  auto owner = std::make_shared<WglContext>();
  owner->window = CreateWindowExW(0, WINDOW_CLASS, L"", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr,
                                  GetModuleHandleW(nullptr), nullptr);
  if (owner->window == nullptr) return Error{win32_error_text("CreateWindowExW")};
  owner->dc = GetDC(owner->window);
  if (owner->dc == nullptr) return Error{win32_error_text("GetDC")};

  PIXELFORMATDESCRIPTOR pfd{};
  pfd.nSize = sizeof(pfd);
  pfd.nVersion = 1;
  pfd.dwFlags = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | PFD_DOUBLEBUFFER;
  pfd.iPixelType = PFD_TYPE_RGBA;
  pfd.cColorBits = 32;
  pfd.cAlphaBits = 8;
  pfd.iLayerType = PFD_MAIN_PLANE;
  const int format = ChoosePixelFormat(owner->dc, &pfd);
  if (format == 0 || SetPixelFormat(owner->dc, format, &pfd) == FALSE) {
    return Error{win32_error_text("SetPixelFormat")};
  }

  // The modern context needs an entry point that only a current legacy context hands out.
  HGLRC legacy = wglCreateContext(owner->dc);
  if (legacy == nullptr) return Error{win32_error_text("wglCreateContext")};
  if (wglMakeCurrent(owner->dc, legacy) == FALSE) {
    std::string text = win32_error_text("wglMakeCurrent");
    wglDeleteContext(legacy);
    return Error{text};
  }
  auto create = reinterpret_cast<PFNWGLCREATECONTEXTATTRIBSARBPROC>(
      wgl_lookup("wglCreateContextAttribsARB"));
  HGLRC core = create != nullptr ? create_core_context(owner->dc, create) : nullptr;
  wglMakeCurrent(nullptr, nullptr);
  wglDeleteContext(legacy);
  if (create == nullptr) return Error{"WGL sem wglCreateContextAttribsARB"};
  if (core == nullptr) return Error{win32_error_text("wglCreateContextAttribsARB 3.3 core")};
  owner->context = core;
  if (wglMakeCurrent(owner->dc, core) == FALSE) return Error{win32_error_text("wglMakeCurrent")};
  owner->became_current();
  return owner;
}

class Instance final : public gpu::Instance {
public:
  // `first` is the context made when the instance was created (to learn early
  // whether GL 3.3 works at all); later requests, after a lost device, make new ones.
  explicit Instance(std::shared_ptr<WglContext> first) : first_(std::move(first)) {}

  Result<std::shared_ptr<gpu::Adapter>> request_adapter(const gpu::AdapterOptions&) override {
    if (first_) {
      std::shared_ptr<WglContext> context = std::move(first_);
      first_.reset();
      // Another context may have been made current since.
      if (wglMakeCurrent(context->dc, context->context) == FALSE) {
        return Error{win32_error_text("wglMakeCurrent")};
      }
      context->became_current();
      return adapter_for_context(std::move(context), wgl_lookup);
    }
    auto context = create_context();
    if (!context.ok()) return Error{context.error()};
    return adapter_for_context(context.value(), wgl_lookup);
  }

  Result<std::shared_ptr<gpu::Surface>> create_surface(const gpu::SurfaceSource& source) override {
    if (source.kind != gpu::SurfaceSource::Kind::win32 || source.hwnd == nullptr) {
      return Error{"o contexto WGL apresenta só em janelas Win32"};
    }
    if (IsWindow(static_cast<HWND>(source.hwnd)) == FALSE) return Error{"janela inexistente"};
    return create_readback_surface(create_frame_reader(),
                                   win32::create_layered_window_sink(source.hwnd));
  }

private:
  std::shared_ptr<WglContext> first_;
};

}  // namespace

Result<std::shared_ptr<gpu::Instance>> create_wgl_instance() {
  auto context = create_context();
  if (!context.ok()) return Error{context.error()};
  return std::shared_ptr<gpu::Instance>(std::make_shared<Instance>(context.value()));
}

Result<std::shared_ptr<gpu::Instance>> create_headless_instance() { return create_wgl_instance(); }

}  // namespace nivora::render::gl
