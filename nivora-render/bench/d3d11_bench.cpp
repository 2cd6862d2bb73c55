// CPU time per frame of render_layer (encode + present) on the Direct3D 11
// paths that run without DirectComposition: read-back into memory only, and
// read-back handed to UpdateLayeredWindow on a real layered window. Prints one
// line per case; compare the figures within one run.
//
// Under wine, Direct3D runs on wined3d over Mesa's llvmpipe, so the process's
// CPU time includes what would be GPU time on a real machine, and wine's
// D3DCompile refuses the translated programs: the pipelines then fail and
// their draws are skipped, leaving uploads, the clear, the read-back and the
// window update.
#include <windows.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>

#include "d3d11/d3d11_backend.h"
#include "nivora/log.h"
#include "nivora/render/renderer.h"

namespace nivora::render {
namespace {

constexpr int WARM_UP_FRAMES = 5;
constexpr int MEASURED_FRAMES = 40;
constexpr std::size_t INSTANCES = 2000;
constexpr std::uint32_t GRID_CELL = 8;  // pixels per grid cell

struct Size {
  std::uint32_t width;
  std::uint32_t height;
  const char* name;
};

FrameOutput frost_frame(const Size& size) {
  FrameOutput frame;
  const auto width = static_cast<float>(size.width);
  const auto height = static_cast<float>(size.height);
  frame.pass = PASS_FROST;
  frame.params[0] = 1.0f;
  frame.occluder_radius = 8.0f;
  frame.occluders.push_back({0.0f, height - 48.0f, width, 48.0f});
  for (std::size_t i = 0; i < INSTANCES; ++i) {
    const auto f = static_cast<float>(i);
    Instance inst;
    inst.pos = {std::fmod(f * 37.3f, width), std::fmod(f * 19.7f, height)};
    inst.size = 3.0f + std::fmod(f, 9.0f);
    inst.color = {0.2f, 0.4f, 0.9f, 0.9f};
    inst.shape = shape::FLAKE;
    inst.layer = LAYER_FREE;
    frame.instances.push_back(inst);
  }
  frame.params[1] = static_cast<float>(GRID_CELL);
  frame.grid_cols = size.width / GRID_CELL;
  frame.grid_rows = size.height / GRID_CELL;
  frame.grid.assign(std::size_t{frame.grid_cols} * frame.grid_rows, 128);
  return frame;
}

double process_cpu_seconds() {
  FILETIME created, exited, kernel, user;
  GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user);
  const auto ticks = [](const FILETIME& t) {
    return (static_cast<std::uint64_t>(t.dwHighDateTime) << 32) | t.dwLowDateTime;
  };
  return static_cast<double>(ticks(kernel) + ticks(user)) * 100e-9;  // 100 ns units
}

HWND layered_window(const Size& size) {
  static const wchar_t* CLASS_NAME = L"NivoraD3d11Bench";
  static const ATOM registered = [] {
    WNDCLASSW wc{};
    wc.lpfnWndProc = DefWindowProcW;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = CLASS_NAME;
    return RegisterClassW(&wc);
  }();
  if (registered == 0) return nullptr;
  return CreateWindowExW(WS_EX_LAYERED | WS_EX_TRANSPARENT | WS_EX_TOPMOST | WS_EX_TOOLWINDOW |
                             WS_EX_NOACTIVATE,
                         CLASS_NAME, L"Nivora App", WS_POPUP | WS_VISIBLE, 0, 0,
                         static_cast<int>(size.width), static_cast<int>(size.height), nullptr,
                         nullptr, GetModuleHandleW(nullptr), nullptr);
}

void run_case(gpu::Instance& instance, std::shared_ptr<gpu::Instance> owner, const Size& size,
              bool with_window) {
  const char* path = with_window ? "read-back + UpdateLayeredWindow" : "read-back only";
  HWND window = with_window ? layered_window(size) : nullptr;
  std::shared_ptr<gpu::Surface> surface;
  if (with_window) {
    auto made = instance.create_surface({gpu::SurfaceSource::Kind::win32, window});
    if (!made.ok()) {
      std::printf("%s %s: no surface: %s\n", size.name, path, made.error().c_str());
      return;
    }
    surface = made.value();
  } else {
    surface = d3d11::create_offscreen_surface();
  }
  auto context = create_gpu_context(std::move(owner), *surface);
  if (!context.ok()) {
    std::printf("%s %s: no context: %s\n", size.name, path, context.error().c_str());
    return;
  }
  auto renderer = create_layer_renderer(*context.value().adapter, *context.value().device, surface,
                                        size.width, size.height);
  if (!renderer.ok()) {
    std::printf("%s %s: no renderer: %s\n", size.name, path, renderer.error().c_str());
    return;
  }
  const FrameOutput frame = frost_frame(size);
  for (int i = 0; i < WARM_UP_FRAMES; ++i) {
    render_layer(context.value(), renderer.value(), 1.0f, static_cast<float>(i) / 30.0f, frame, std::nullopt);
  }
  const double cpu_start = process_cpu_seconds();
  const auto wall_start = std::chrono::steady_clock::now();
  for (int i = 0; i < MEASURED_FRAMES; ++i) {
    render_layer(context.value(), renderer.value(), 1.0f, static_cast<float>(i) / 30.0f, frame, std::nullopt);
  }
  const double cpu = (process_cpu_seconds() - cpu_start) / MEASURED_FRAMES;
  const double wall =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - wall_start).count() / MEASURED_FRAMES;
  std::printf("%-10s %-32s cpu %7.2f ms/frame   wall %7.2f ms/frame\n", size.name, path,
              cpu * 1e3, wall * 1e3);
  if (window != nullptr) DestroyWindow(window);
}

}  // namespace
}  // namespace nivora::render

int main() {
  using namespace nivora::render;
  // A pipeline that fails to compile is reported once, so the figures say what they cover.
  nivora::log::install(nivora::log::Filter::parse("nivora_render=warn"),
                       nivora::log::Destination::standard_error(nivora::log::ColourChoice::never));
  auto compiler = d3d11::ShaderCompiler::load();
  if (!compiler.ok()) {
    std::printf("no shader compiler: %s\n", compiler.error().c_str());
    return 1;
  }
  auto instance = d3d11::create_instance(compiler.value(), {});
  const Size sizes[] = {{1920, 1080, "1920x1080"}, {3840, 2160, "3840x2160"}};
  std::printf("Direct3D 11, %zu flakes, frost pass, %u-pixel grid cells, %d frames\n", INSTANCES,
              GRID_CELL, MEASURED_FRAMES);
  for (const Size& size : sizes) {
    run_case(*instance, instance, size, false);
    run_case(*instance, instance, size, true);
  }
  return 0;
}
