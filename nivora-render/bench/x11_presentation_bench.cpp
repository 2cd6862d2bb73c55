// CPU per frame of the two X11 presentation paths, in one run: the frost scene
// at 1920 × 1080 drawn by render_layer into a layer window through the EGL
// window surface and through read-back (glReadPixels into the MIT-SHM image,
// then XShmPutImage). Prints, per path, the calling thread's CPU (getrusage
// RUSAGE_THREAD), the rest of the process's CPU (Mesa's llvmpipe rasteriser
// threads on a machine without a GPU) and the wall time, each per frame.
// Mesa's software EGL driver (swrast) swaps by sending the frame through the X
// connection, which the program avoids by choosing read-back there; here both
// paths are measured whatever the driver. Needs an X display:
// scripts/on-virtual-desktop.sh <this program>.
#include <sys/resource.h>

#include <cstdio>
#include <cstdint>
#include <vector>

#include "nivora/core/effect.h"
#include "nivora/core/geom.h"
#include "nivora/core/stepping.h"
#include "nivora/render/gl_backend.h"
#include "nivora/render/readback.h"
#include "nivora/render/renderer.h"
#include "nivora/render/x11_backend.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#undef Status

namespace {

using namespace nivora;
using render::x11::Presentation;

constexpr std::uint32_t WIDTH = 1920;
constexpr std::uint32_t HEIGHT = 1080;
constexpr int WARM_UP_FRAMES = 10;
constexpr int TIMED_FRAMES = 120;
// Long enough for frost to have grown along the edges.
constexpr double SCENE_SECONDS = 20.0;
constexpr float DOCK_HEIGHT = 48.0f;

FrameOutput frost_frame() {
  const auto w = static_cast<float>(WIDTH);
  const auto h = static_cast<float>(HEIGHT);
  Scene scene;
  scene.width = w;
  scene.height = h;
  scene.scale = 1.0f;
  update_scene(scene, {{300.0f, 200.0f, 640.0f, 400.0f, 1}, {1100.0f, 300.0f, 520.0f, 360.0f, 2}}, true,
               {0.0f, h - DOCK_HEIGHT, w, DOCK_HEIGHT});
  EffectSeedState seeds{7};
  auto effect = make_effect(EffectKind::frost, seeds, 1.0f, SnowSettings{}, scene);
  FrameOutput frame;
  StepClock clock;
  for (int k = 0; k < static_cast<int>(SCENE_SECONDS * 30.0); ++k) {
    advance_frame(*effect, scene, frame, clock, STEP_SECONDS);
  }
  return frame;
}

Window layer_window(Display* display) {
  XVisualInfo visual{};
  if (!XMatchVisualInfo(display, DefaultScreen(display), 32, TrueColor, &visual)) return 0;
  XSetWindowAttributes attributes{};
  attributes.colormap = XCreateColormap(display, DefaultRootWindow(display), visual.visual, AllocNone);
  attributes.override_redirect = True;
  const Window window = XCreateWindow(display, DefaultRootWindow(display), 0, 0, WIDTH, HEIGHT, 0, visual.depth,
                                      InputOutput, visual.visual,
                                      CWColormap | CWBackPixel | CWBorderPixel | CWOverrideRedirect, &attributes);
  XMapRaised(display, window);
  XSync(display, False);
  return window;
}

double seconds_of(const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) * 1e-6; }

struct Cpu {
  double user = 0.0;
  double system = 0.0;
  double total() const { return user + system; }
};

Cpu cpu_seconds(int who) {
  rusage usage{};
  getrusage(who, &usage);
  return {seconds_of(usage.ru_utime), seconds_of(usage.ru_stime)};
}

double wall_seconds() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

bool measure(Display* display, Presentation path, const char* name, const FrameOutput& frame) {
  const Window window = layer_window(display);
  if (window == 0) {
    std::printf("%-14s no 32-bit visual\n", name);
    return false;
  }
  auto instance = render::x11::create_instance(path);
  if (!instance.ok()) {
    std::printf("%-14s %s\n", name, instance.error().c_str());
    return false;
  }
  render::gpu::SurfaceSource source;
  source.kind = render::gpu::SurfaceSource::Kind::x11;
  source.x11_display = display;
  source.x11_window = window;
  auto surface = instance.value()->create_surface(source);
  if (!surface.ok()) {
    std::printf("%-14s %s\n", name, surface.error().c_str());
    return false;
  }
  auto context = render::create_gpu_context(instance.value(), *surface.value());
  if (!context.ok()) {
    std::printf("%-14s %s\n", name, context.error().c_str());
    return false;
  }
  auto renderer = render::create_layer_renderer(context.value(), surface.value(), WIDTH, HEIGHT);
  if (!renderer.ok()) {
    std::printf("%-14s %s\n", name, renderer.error().c_str());
    return false;
  }
  for (int i = 0; i < WARM_UP_FRAMES; ++i) {
    render::render_layer(context.value(), renderer.value(), 1.0f, 1.0f, frame, std::nullopt);
  }
  render::gl::wait_idle();
  const std::uint64_t read_back_before = render::window_frames_read_back();
  const Cpu thread_before = cpu_seconds(RUSAGE_THREAD);
  const Cpu process_before = cpu_seconds(RUSAGE_SELF);
  const double wall_before = wall_seconds();
  for (int i = 0; i < TIMED_FRAMES; ++i) {
    render::render_layer(context.value(), renderer.value(), 1.0f, 1.0f, frame, std::nullopt);
    // Each frame finished before the next, as at the program's frame rates.
    render::gl::wait_idle();
  }
  XSync(display, False);
  const Cpu thread_after = cpu_seconds(RUSAGE_THREAD);
  const double thread = thread_after.total() - thread_before.total();
  const double thread_system = thread_after.system - thread_before.system;
  const double process = cpu_seconds(RUSAGE_SELF).total() - process_before.total();
  const double wall = wall_seconds() - wall_before;
  const double per_frame_ms = 1000.0 / TIMED_FRAMES;
  std::printf("%-14s %12.2f %13.2f %15.2f %9.2f %10llu\n", name, thread * per_frame_ms,
              thread_system * per_frame_ms, (process - thread) * per_frame_ms, wall * per_frame_ms,
              static_cast<unsigned long long>(render::window_frames_read_back() - read_back_before));
  XDestroyWindow(display, window);
  XSync(display, False);
  return true;
}

}  // namespace

int main() {
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) {
    std::printf("no X display: run under scripts/on-virtual-desktop.sh\n");
    return 1;
  }
  const FrameOutput frame = frost_frame();
  std::printf("frost at %ux%u, %zu instances, %d frames per path; CPU and wall time in ms per frame\n", WIDTH,
              HEIGHT, frame.instances.size(), TIMED_FRAMES);
  std::printf("%-14s %12s %13s %15s %9s %10s\n", "path", "main thread", "(in kernel)", "other threads", "wall",
              "read back");
  bool all = measure(display, Presentation::window_surface, "window surface", frame);
  all = measure(display, Presentation::read_back, "read-back", frame) && all;
  XCloseDisplay(display);
  return all ? 0 : 1;
}
