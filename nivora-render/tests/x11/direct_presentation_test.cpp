// Layer windows on the test run's X display (scripts/on-virtual-desktop.sh): the
// known frame drawn through each presentation path must be in the windows' own
// pixels, top row first, premultiplied, and only the read-back path may read
// frames back. Two windows share one context, as two monitors' layers do; one
// of them has grown ahead of its next configure.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "nivora/log.h"
#include "nivora/render/backend_self_check.h"
#include "nivora/render/readback.h"
#include "nivora/render/renderer.h"
#include "nivora/render/x11_backend.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
// Xlib's Status macro would rename the result type.
#undef Status

namespace nivora::render::x11 {
namespace {

constexpr int FRAMES = 30;
constexpr int GROWN_MARGIN = 24;  // pixels the second window has beyond its frame, right and below
constexpr int ARGB_DEPTH = 32;
constexpr int RGB_DEPTH = 24;

// Instances live as long as the process: Mesa's driver, unloaded when the last
// EGL display is terminated, leaves its allocations behind (as the program's one
// instance does not).
std::shared_ptr<gpu::Instance> kept_instance(Presentation wanted) {
  static auto* kept = new std::vector<std::shared_ptr<gpu::Instance>>;
  auto instance = create_instance(wanted);
  EXPECT_TRUE(instance.ok()) << instance.error();
  if (!instance.ok()) return nullptr;
  kept->push_back(instance.value());
  return instance.value();
}

class LayerWindows : public testing::Test {
protected:
  void SetUp() override {
    display_ = XOpenDisplay(nullptr);
    if (display_ == nullptr) GTEST_SKIP() << "no X display: run under scripts/on-virtual-desktop.sh";
  }
  void TearDown() override {
    if (display_ == nullptr) return;
    for (const Window window : windows_) XDestroyWindow(display_, window);
    for (const Colormap colormap : colormaps_) XFreeColormap(display_, colormap);
    XCloseDisplay(display_);
  }

  // An override-redirect window of `depth`, mapped, as the platform makes layers.
  Window window(int width, int height, int depth = ARGB_DEPTH) {
    XVisualInfo visual{};
    EXPECT_TRUE(XMatchVisualInfo(display_, DefaultScreen(display_), depth, TrueColor, &visual));
    XSetWindowAttributes attributes{};
    attributes.colormap = XCreateColormap(display_, DefaultRootWindow(display_), visual.visual, AllocNone);
    attributes.override_redirect = True;
    const int x = 40 + 200 * static_cast<int>(windows_.size());
    const Window made = XCreateWindow(display_, DefaultRootWindow(display_), x, 40, static_cast<unsigned>(width),
                                      static_cast<unsigned>(height), 0, visual.depth, InputOutput, visual.visual,
                                      CWColormap | CWBackPixel | CWBorderPixel | CWOverrideRedirect, &attributes);
    XMapRaised(display_, made);
    XSync(display_, False);
    windows_.push_back(made);
    colormaps_.push_back(attributes.colormap);
    return made;
  }

  gpu::SurfaceSource source(Window window) const {
    gpu::SurfaceSource s;
    s.kind = gpu::SurfaceSource::Kind::x11;
    s.x11_display = display_;
    s.x11_window = window;
    return s;
  }

  // The window's own pixels (what the compositor blends), RGBA, rows from the top.
  std::vector<std::uint8_t> rgba_of(Window window, int width, int height) const {
    XSync(display_, False);
    XImage* image = XGetImage(display_, window, 0, 0, static_cast<unsigned>(width), static_cast<unsigned>(height),
                              AllPlanes, ZPixmap);
    std::vector<std::uint8_t> rgba;
    if (image == nullptr) return rgba;
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        const unsigned long argb = XGetPixel(image, x, y);
        for (const int shift : {16, 8, 0, 24}) rgba.push_back(static_cast<std::uint8_t>((argb >> shift) & 0xFF));
      }
    }
    XDestroyImage(image);
    return rgba;
  }

  Display* display_ = nullptr;

private:
  std::vector<Window> windows_;
  std::vector<Colormap> colormaps_;
};

// The top-left frame-sized part of a window's pixels.
std::vector<std::uint8_t> frame_part(const std::vector<std::uint8_t>& rgba, int window_width) {
  std::vector<std::uint8_t> part;
  for (std::uint32_t y = 0; y < SELF_CHECK_HEIGHT; ++y) {
    const auto row = rgba.begin() + static_cast<std::ptrdiff_t>((y * static_cast<std::uint32_t>(window_width)) * 4);
    part.insert(part.end(), row, row + SELF_CHECK_WIDTH * 4);
  }
  return part;
}

// Pixels outside the frame that are not transparent.
int drawn_outside_frame(const std::vector<std::uint8_t>& rgba, int window_width, int window_height) {
  int drawn = 0;
  for (int y = 0; y < window_height; ++y) {
    for (int x = 0; x < window_width; ++x) {
      const bool inside = x < static_cast<int>(SELF_CHECK_WIDTH) && y < static_cast<int>(SELF_CHECK_HEIGHT);
      if (!inside && rgba[static_cast<std::size_t>((y * window_width + x) * 4 + 3)] != 0) ++drawn;
    }
  }
  return drawn;
}

int lines_containing(const log::Capture& capture, const std::string& fragment) {
  int count = 0;
  for (const std::string& line : capture.lines()) count += line.find(fragment) != std::string::npos ? 1 : 0;
  return count;
}

// What two layer windows showed after FRAMES frames of the known frame.
struct Shown {
  std::uint64_t frames_read_back = 0;
  Status exact_window = Done{};  // the known frame in the window of its size
  Status grown_window = Done{};  // ... and at the top left of the grown one
  int drawn_outside_frame = -1;  // pixels of the grown window's margin that are not transparent
};

class PresentationPaths : public LayerWindows {
protected:
  Shown show_known_frame(Presentation wanted) {
    const int width = static_cast<int>(SELF_CHECK_WIDTH);
    const int height = static_cast<int>(SELF_CHECK_HEIGHT);
    const Window exact = window(width, height);
    const Window grown = window(width + GROWN_MARGIN, height + GROWN_MARGIN);
    Shown shown;
    const auto instance = kept_instance(wanted);
    if (!instance) return shown;
    auto first = instance->create_surface(source(exact));
    auto second = instance->create_surface(source(grown));
    EXPECT_TRUE(first.ok() && second.ok());
    if (!first.ok() || !second.ok()) return shown;
    auto context = create_gpu_context(instance, *first.value());
    EXPECT_TRUE(context.ok()) << context.error();
    if (!context.ok()) return shown;
    auto exact_layer = create_layer_renderer(context.value(), first.value(), SELF_CHECK_WIDTH, SELF_CHECK_HEIGHT);
    auto grown_layer = create_layer_renderer(context.value(), second.value(), SELF_CHECK_WIDTH, SELF_CHECK_HEIGHT);
    EXPECT_TRUE(exact_layer.ok() && grown_layer.ok());
    if (!exact_layer.ok() || !grown_layer.ok()) return shown;

    const FrameOutput frame = self_check_frame();
    const std::uint64_t read_back_before = window_frames_read_back();
    for (int i = 0; i < FRAMES; ++i) {
      render_layer(context.value(), exact_layer.value(), 1.0f, 0.0f, frame, std::nullopt);
      render_layer(context.value(), grown_layer.value(), 1.0f, 0.0f, frame, std::nullopt);
    }
    shown.frames_read_back = window_frames_read_back() - read_back_before;
    shown.exact_window = check_self_check_pixels(rgba_of(exact, width, height));
    const std::vector<std::uint8_t> grown_rgba = rgba_of(grown, width + GROWN_MARGIN, height + GROWN_MARGIN);
    if (grown_rgba.empty()) return shown;
    shown.grown_window = check_self_check_pixels(frame_part(grown_rgba, width + GROWN_MARGIN));
    shown.drawn_outside_frame = drawn_outside_frame(grown_rgba, width + GROWN_MARGIN, height + GROWN_MARGIN);
    return shown;
  }

  static void expect_known_frame(const Shown& shown) {
    EXPECT_TRUE(shown.exact_window.ok()) << shown.exact_window.error();
    EXPECT_TRUE(shown.grown_window.ok()) << shown.grown_window.error();
    EXPECT_EQ(shown.drawn_outside_frame, 0);
  }
};

TEST_F(PresentationPaths, WindowSurfaceShowsTheKnownFrameWithoutReadingItBack) {
  log::Capture capture(log::Filter::parse("info"));
  const Shown shown = show_known_frame(Presentation::window_surface);
  expect_known_frame(shown);
  EXPECT_EQ(shown.frames_read_back, 0u);
  EXPECT_TRUE(capture.contains("GPU: a usar OpenGL 3.3 (EGL X11) + superfície de janela"));
}

TEST_F(PresentationPaths, ReadBackShowsTheKnownFrameReadingEveryFrameBack) {
  log::Capture capture(log::Filter::parse("info"));
  const Shown shown = show_known_frame(Presentation::read_back);
  expect_known_frame(shown);
  EXPECT_EQ(shown.frames_read_back, 2u * FRAMES);
  EXPECT_EQ(lines_containing(capture, "GPU: superfície de janela EGL recusada: pedida só a leitura de volta"), 1);
  EXPECT_TRUE(capture.contains("GPU: a usar OpenGL 3.3 (EGL) + leitura para imagem X11"));
}

// The program's own choice: window surfaces, except on Mesa's software driver
// (where the log says why); either way the known frame is shown.
TEST_F(PresentationPaths, AutomaticChoiceShowsTheKnownFrameOnThePathItNames) {
  log::Capture capture(log::Filter::parse("info"));
  const Shown shown = show_known_frame(Presentation::automatic);
  expect_known_frame(shown);
  const bool software = capture.contains("GPU: superfície de janela EGL recusada: o EGL X11 desenha por software");
  EXPECT_EQ(shown.frames_read_back, software ? 2u * FRAMES : 0u);
  EXPECT_TRUE(capture.contains(software ? "leitura para imagem X11" : "superfície de janela"));
}

// A lost device is replaced by a new context before the old one's objects are
// released: releasing them must leave the new context current and drawing.
TEST_F(PresentationPaths, ContextReleasedAfterItsSuccessorLeavesTheSuccessorDrawing) {
  const int width = static_cast<int>(SELF_CHECK_WIDTH);
  const int height = static_cast<int>(SELF_CHECK_HEIGHT);
  const Window layer = window(width, height);
  const auto instance = kept_instance(Presentation::window_surface);
  ASSERT_TRUE(instance);
  auto surface = instance->create_surface(source(layer));
  ASSERT_TRUE(surface.ok()) << surface.error();
  auto earlier = std::make_optional(create_gpu_context(instance, *surface.value()));
  ASSERT_TRUE(earlier->ok()) << earlier->error();
  auto successor = create_gpu_context(instance, *surface.value());
  ASSERT_TRUE(successor.ok()) << successor.error();
  earlier.reset();

  auto renderer = create_layer_renderer(successor.value(), surface.value(), SELF_CHECK_WIDTH, SELF_CHECK_HEIGHT);
  ASSERT_TRUE(renderer.ok()) << renderer.error();
  render_layer(successor.value(), renderer.value(), 1.0f, 0.0f, self_check_frame(), std::nullopt);
  const Status shown = check_self_check_pixels(rgba_of(layer, width, height));
  EXPECT_TRUE(shown.ok()) << shown.error();
}

// A window without alpha cannot be a layer: it gets no window surface, the
// reason is logged once however many such windows come, and the read-back that
// takes over refuses it with the same reason instead of drawing it opaque.
TEST_F(LayerWindows, WindowWithoutAlphaIsRefusedWithItsReasonOnce) {
  log::Capture capture(log::Filter::parse("info"));
  const auto instance = kept_instance(Presentation::window_surface);
  ASSERT_TRUE(instance);
  for (int i = 0; i < 2; ++i) {
    auto surface = instance->create_surface(source(window(32, 32, RGB_DEPTH)));
    ASSERT_TRUE(surface.ok()) << surface.error();
    auto context = create_gpu_context(instance, *surface.value());
    ASSERT_TRUE(context.ok()) << context.error();
    auto layer = create_layer_renderer(context.value(), surface.value(), 32, 32);
    ASSERT_FALSE(layer.ok());
    EXPECT_NE(layer.error().find("32 bits"), std::string::npos) << layer.error();
  }
  EXPECT_EQ(lines_containing(capture, "GPU: superfície de janela EGL recusada: a janela não tem 32 bits"), 1);
}

}  // namespace
}  // namespace nivora::render::x11
