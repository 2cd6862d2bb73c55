// Layer windows on the test run's X display (scripts/on-virtual-desktop.sh): the
// known frame drawn through each presentation path must be in the windows' own
// pixels, top row first, premultiplied, and only the read-back path may read
// frames back. Two windows share one context, as two monitors' layers do; one
// of them has grown ahead of its next configure.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <ostream>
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

struct PathCase {
  const char* name;
  Presentation wanted;
  const char* logged;       // the line naming the path
  bool reads_frames_back;
};

void PrintTo(const PathCase& c, std::ostream* out) { *out << c.name; }

class PresentationPaths : public LayerWindows, public testing::WithParamInterface<PathCase> {};

TEST_P(PresentationPaths, KnownFrameReachesEveryWindowTopRowFirst) {
  const PathCase& c = GetParam();
  log::Capture capture(log::Filter::parse("info"));
  const int width = static_cast<int>(SELF_CHECK_WIDTH);
  const int height = static_cast<int>(SELF_CHECK_HEIGHT);
  const Window exact = window(width, height);
  const Window grown = window(width + GROWN_MARGIN, height + GROWN_MARGIN);

  auto instance = create_instance(c.wanted);
  ASSERT_TRUE(instance.ok()) << instance.error();
  auto first = instance.value()->create_surface(source(exact));
  ASSERT_TRUE(first.ok()) << first.error();
  auto second = instance.value()->create_surface(source(grown));
  ASSERT_TRUE(second.ok()) << second.error();
  auto context = create_gpu_context(instance.value(), *first.value());
  ASSERT_TRUE(context.ok()) << context.error();
  auto exact_layer = create_layer_renderer(context.value(), first.value(), SELF_CHECK_WIDTH, SELF_CHECK_HEIGHT);
  ASSERT_TRUE(exact_layer.ok()) << exact_layer.error();
  auto grown_layer = create_layer_renderer(context.value(), second.value(), SELF_CHECK_WIDTH, SELF_CHECK_HEIGHT);
  ASSERT_TRUE(grown_layer.ok()) << grown_layer.error();

  const FrameOutput frame = self_check_frame();
  const std::uint64_t read_back_before = window_frames_read_back();
  for (int i = 0; i < FRAMES; ++i) {
    render_layer(context.value(), exact_layer.value(), 1.0f, 0.0f, frame, std::nullopt);
    render_layer(context.value(), grown_layer.value(), 1.0f, 0.0f, frame, std::nullopt);
  }
  const std::uint64_t read_back = window_frames_read_back() - read_back_before;

  EXPECT_TRUE(capture.contains(c.logged));
  EXPECT_EQ(read_back, c.reads_frames_back ? 2u * FRAMES : 0u);
  const Status exact_pixels = check_self_check_pixels(rgba_of(exact, width, height));
  EXPECT_TRUE(exact_pixels.ok()) << exact_pixels.error();
  const std::vector<std::uint8_t> grown_rgba = rgba_of(grown, width + GROWN_MARGIN, height + GROWN_MARGIN);
  ASSERT_FALSE(grown_rgba.empty());
  const Status grown_pixels = check_self_check_pixels(frame_part(grown_rgba, width + GROWN_MARGIN));
  EXPECT_TRUE(grown_pixels.ok()) << grown_pixels.error();
  EXPECT_EQ(drawn_outside_frame(grown_rgba, width + GROWN_MARGIN, height + GROWN_MARGIN), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Paths, PresentationPaths,
    testing::Values(PathCase{"window_surface", Presentation::window_surface,
                             "GPU: a usar OpenGL 3.3 (EGL X11) + superfície de janela", false},
                    PathCase{"read_back", Presentation::read_back,
                             "GPU: superfície de janela EGL recusada: pedida só a leitura de volta", true}),
    [](const testing::TestParamInfo<PathCase>& param) { return std::string(param.param.name); });

int lines_containing(const log::Capture& capture, const std::string& fragment) {
  int count = 0;
  for (const std::string& line : capture.lines()) count += line.find(fragment) != std::string::npos ? 1 : 0;
  return count;
}

// A window without alpha cannot be a layer: it gets no window surface, the
// reason is logged once however many such windows come, and the read-back that
// takes over refuses it with the same reason instead of drawing it opaque.
TEST_F(LayerWindows, WindowWithoutAlphaIsRefusedWithItsReasonOnce) {
  log::Capture capture(log::Filter::parse("info"));
  auto instance = create_instance(Presentation::window_surface);
  ASSERT_TRUE(instance.ok()) << instance.error();
  for (int i = 0; i < 2; ++i) {
    auto surface = instance.value()->create_surface(source(window(32, 32, RGB_DEPTH)));
    ASSERT_TRUE(surface.ok()) << surface.error();
    auto context = create_gpu_context(instance.value(), *surface.value());
    ASSERT_TRUE(context.ok()) << context.error();
    auto layer = create_layer_renderer(context.value(), surface.value(), 32, 32);
    ASSERT_FALSE(layer.ok());
    EXPECT_NE(layer.error().find("32 bits"), std::string::npos) << layer.error();
  }
  EXPECT_EQ(lines_containing(capture, "GPU: superfície de janela EGL recusada: a janela não tem 32 bits"), 1);
}

}  // namespace
}  // namespace nivora::render::x11
