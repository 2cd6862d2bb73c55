// CPU per frame of the Windows read-back presentation: render_layer on the
// OpenGL backend (WGL) into a layered window, which includes reading the frame
// back and UpdateLayeredWindow. Prints figures; Google Benchmark has no mingw
// build here, so this is a small tool of its own.
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include "nivora/render/gl_backend.h"
#include "nivora/render/renderer.h"
#include "win32/layered_window_sink.h"

namespace {

using namespace nivora;
using render::GpuContext;
using render::LayerRenderer;
using render::render_layer;

// Untimed frames drawn first, so work that only the first frames do stays out of the median.
constexpr int WARM_UP_FRAMES = 5;
// With 40 samples the median below is ms[20], the upper of the two middle values after sorting.
constexpr int TIMED_FRAMES = 40;

struct Resolution {
  const char* name;
  std::uint32_t width;
  std::uint32_t height;
};

// RegisterClassExW's result is not checked: for the second resolution the class already exists,
// and CreateWindowExW still finds it by name.
HWND layer_window(std::uint32_t width, std::uint32_t height) {
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof(wc);
  wc.lpfnWndProc = DefWindowProcW;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.lpszClassName = L"NivoraReadbackBench";
  RegisterClassExW(&wc);
  // A layered, click-through, topmost tool window at the screen's origin, sized to the resolution
  // being measured.
  HWND window = CreateWindowExW(WS_EX_LAYERED | WS_EX_TRANSPARENT | WS_EX_TOPMOST | WS_EX_TOOLWINDOW |
                                    WS_EX_NOACTIVATE,
                                wc.lpszClassName, L"", WS_POPUP, 0, 0, static_cast<int>(width),
                                static_cast<int>(height), nullptr, nullptr, wc.hInstance, nullptr);
  // Shown without taking focus, so the benchmark does not activate it.
  ShowWindow(window, SW_SHOWNOACTIVATE);
  return window;
}

// Some particles over the frame, as a quiet frost scene has them.
FrameOutput particles(std::uint32_t width, std::uint32_t height) {
  FrameOutput frame;
  frame.params[0] = 1.0f;
  // A dock-sized strip along the bottom, full width and 48 pixels high.
  frame.occluders.push_back({0.0f, static_cast<float>(height) - 48.0f, static_cast<float>(width), 48.0f});
  for (int i = 0; i < 400; ++i) {
    Instance inst;
    // Positions wrap with modulo, spreading the 400 flakes over the frame; for example at 1920 ×
    // 1080, i = 20 gives (1940 % 1920, 1060 % 1080) = (20, 1060).
    inst.pos = {static_cast<float>((i * 97) % width), static_cast<float>((i * 53) % height)};
    inst.size = 3.0f;
    inst.shape = shape::FLAKE;
    inst.color = {1.0f, 1.0f, 1.0f, 0.9f};
    frame.instances.push_back(inst);
  }
  return frame;
}

// Milliseconds for UpdateLayeredWindow alone, with a frame already in the DIB.
double time_presenter(HWND window, std::uint32_t width, std::uint32_t height) {
  auto sink = render::win32::create_layered_window_sink(window);
  // The sink's buffer is filled once; every timed show() below presents that same content.
  auto buffer = sink->resize(width, height);
  if (!buffer.ok()) return -1.0;
  auto pixels = buffer.value().bytes;
  for (std::size_t i = 0; i < pixels.size(); i += 4) {
    // i / 4 is the pixel index and % width its column, so at 1920 wide columns 0 to 639 get grey
    // 200 with alpha 255 and the rest are all zero.
    const bool band = (i / 4) % width < width / 3;  // an opaque band, the rest clear
    const std::uint8_t v = band ? 200 : 0;
    pixels[i] = pixels[i + 1] = pixels[i + 2] = v;
    pixels[i + 3] = band ? 255 : 0;
  }
  std::vector<double> ms;
  for (int i = 0; i < TIMED_FRAMES; ++i) {
    const auto start = std::chrono::steady_clock::now();
    // A failed present gives -1, which main prints as the figure for that row.
    if (sink->show() != render::gpu::PresentStatus::success) return -1.0;
    ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
  }
  std::sort(ms.begin(), ms.end());
  // The median rather than the mean, so an occasional slow frame does not move the figure.
  return ms[ms.size() / 2];
}

// Milliseconds per frame: median of the timed frames.
double time_frames(GpuContext& context, LayerRenderer& renderer, const FrameOutput& frame) {
  // Warm-up frames all use time 0; only the timed loop advances time.
  for (int i = 0; i < WARM_UP_FRAMES; ++i) render_layer(context, renderer, 1.0f, 0.0f, frame, std::nullopt);
  std::vector<double> ms;
  for (int i = 0; i < TIMED_FRAMES; ++i) {
    const auto start = std::chrono::steady_clock::now();
    // Time steps by i / 30 seconds, as frames at 30 per second would.
    render_layer(context, renderer, 1.0f, static_cast<float>(i) / 30.0f, frame, std::nullopt);
    ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
  }
  std::sort(ms.begin(), ms.end());
  return ms[ms.size() / 2];
}

}  // namespace

int main() {
  auto instance = render::gl::create_wgl_instance();
  if (!instance.ok()) {
    std::printf("no WGL instance: %s\n", instance.error().c_str());
    return 1;
  }
  // One context, made from the first window's surface and reused for later resolutions; each
  // resolution still gets its own window, surface and renderer.
  std::optional<GpuContext> context;
  const Resolution resolutions[] = {{"1080p", 1920, 1080}, {"4K", 3840, 2160}};
  std::printf("%-6s %-22s %10s\n", "size", "frame", "ms/frame");
  for (const Resolution& r : resolutions) {
    HWND window = layer_window(r.width, r.height);
    auto surface = instance.value()->create_surface({.kind = render::gpu::SurfaceSource::Kind::win32,
                                                     .hwnd = window});
    if (!surface.ok()) {
      std::printf("no surface: %s\n", surface.error().c_str());
      return 1;
    }
    if (!context) {
      auto created = render::create_gpu_context(instance.value(), *surface.value());
      if (!created.ok()) {
        std::printf("no context: %s\n", created.error().c_str());
        return 1;
      }
      context = created.value();
    }
    auto renderer = render::create_layer_renderer(*context->adapter, *context->device, surface.value(),
                                                  r.width, r.height);
    if (!renderer.ok()) {
      std::printf("no renderer: %s\n", renderer.error().c_str());
      return 1;
    }
    // An empty FrameOutput gives the clear row that the flakes row is read against.
    std::printf("%-6s %-22s %10.2f\n", r.name, "clear", time_frames(*context, renderer.value(), FrameOutput{}));
    std::printf("%-6s %-22s %10.2f\n", r.name, "400 flakes",
                time_frames(*context, renderer.value(), particles(r.width, r.height)));
    std::printf("%-6s %-22s %10.2f\n", r.name, "UpdateLayeredWindow", time_presenter(window, r.width, r.height));
    DestroyWindow(window);
  }
  return 0;
}
