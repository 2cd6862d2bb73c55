/*
 * Implements the test image helpers and the one shared headless OpenGL renderer. shared() builds
 * an instance, an offscreen surface, a context and a 256 × 256 layer renderer once per process. It
 * stops at the first failing step and keeps that step's error. SetUp fails every test when no
 * renderer was made. draw renders a frame and reads the surface back into an Image, and the other
 * accessors hand out the shared device, context and renderer.
 */
#include "gl_fixture.h"

#include <algorithm>
#include <cstdlib>

namespace nivora::render {

Pixel Image::at(int x, int y) const {
  // Four bytes per pixel, rows of width pixels: in a 256-wide image, (2, 1) starts at byte (256 +
  // 2) × 4 = 1032.
  const std::size_t i = (static_cast<std::size_t>(y) * width + static_cast<std::size_t>(x)) * 4;
  return {bytes[i], bytes[i + 1], bytes[i + 2], bytes[i + 3]};
}

int Image::max_alpha() const {
  int best = 0;
  // Starts at byte 3 and steps by 4, so only the alpha channels are read.
  for (std::size_t i = 3; i < bytes.size(); i += 4) best = std::max(best, int{bytes[i]});
  return best;
}

bool Image::all_transparent() const {
  return std::all_of(bytes.begin(), bytes.end(), [](std::uint8_t v) { return v == 0; });
}

int Image::max_difference(const Image& other) const {
  int worst = 0;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    worst = std::max(worst, std::abs(int{bytes[i]} - int{other.bytes[i]}));
  }
  return worst;
}

double Image::mean_difference(const Image& other) const {
  double total = 0.0;
  for (std::size_t i = 0; i < bytes.size(); ++i) total += std::abs(int{bytes[i]} - int{other.bytes[i]});
  // An empty image gives 0 rather than dividing by zero.
  return bytes.empty() ? 0.0 : total / static_cast<double>(bytes.size());
}

// The error is kept only when one of the setup steps failed; in that case the renderer stays
// empty.
struct GlTarget::Shared {
  std::string error;
  GpuContext context;
  std::shared_ptr<OffscreenSurface> surface;
  std::optional<LayerRenderer> renderer;
};

// The context lives for the whole test run: creating one per test costs more than the tests.
GlTarget::Shared* GlTarget::shared() {
  // The lambda runs once, and the Shared it makes is never deleted, so the context outlives every
  // test.
  static Shared* state = [] {
    auto* s = new Shared;
    auto instance = gl::create_headless_instance();
    if (!instance.ok()) {
      s->error = instance.error();
      return s;
    }
    s->surface = gl::create_offscreen_surface();
    auto context = create_gpu_context(instance.value(), *s->surface);
    if (!context.ok()) {
      s->error = context.error();
      return s;
    }
    s->context = context.value();
    auto renderer = create_layer_renderer(*s->context.adapter, *s->context.device, s->surface,
                                          SIZE, SIZE);
    if (!renderer.ok()) {
      s->error = renderer.error();
      return s;
    }
    s->renderer = std::move(renderer.value());
    return s;
  }();
  return state;
}

void GlTarget::SetUp() {
  // No silent skip: a machine without EGL cannot vouch for the shaders.
  ASSERT_TRUE(shared()->renderer.has_value())
      << "headless OpenGL (EGL surfaceless on Mesa) could not start: " << shared()->error;
}

void GlTarget::render(const FrameOutput& frame, float scale, float time) {
  Shared& s = *shared();
  render_layer(s.context, *s.renderer, scale, time, frame, std::nullopt);
}

Image GlTarget::draw(const FrameOutput& frame, float scale, float time) {
  render(frame, scale, time);
  return {SIZE, SIZE, shared()->surface->read_pixels()};
}

Result<GpuContext*> GlTarget::shared_context() {
  // A missing renderer is the marker of a failed setup, even when a context was made before the
  // failure.
  if (!shared()->renderer) return fail(shared()->error);
  return &shared()->context;
}

gpu::Device& GlTarget::device() { return *shared()->context.device; }

LayerRenderer& GlTarget::renderer() { return *shared()->renderer; }

FrameOutput blank_frame(float intensity) {
  FrameOutput frame;
  // params[0] carries the intensity, and the one default occluder stands for the absent dock.
  frame.params[0] = intensity;
  frame.occluders.push_back({});  // no dock
  return frame;
}

Instance make_instance(std::uint32_t shape, Vec2 pos, float size, float aux, float seed, Rgba color) {
  Instance i;
  i.pos = pos;
  i.size = size;
  i.shape = shape;
  i.aux = aux;
  i.seed = seed;
  i.color = color;
  // Every test instance is placed on LAYER_FREE.
  i.layer = LAYER_FREE;
  return i;
}

}  // namespace nivora::render
