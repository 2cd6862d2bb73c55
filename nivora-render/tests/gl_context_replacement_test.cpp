// After a lost device the program makes a new context before the old one's
// objects go. Releasing the old one must leave the new one current and drawing.
// In a test program of its own: it makes contexts besides the one the other GL
// tests share.
#include <gtest/gtest.h>

#include <optional>

#include "nivora/render/backend_self_check.h"
#include "nivora/render/gl_backend.h"
#include "nivora/render/readback.h"
#include "nivora/render/renderer.h"

namespace nivora::render {
namespace {

TEST(GlContextReplacement, ContextReleasedAfterItsSuccessorLeavesTheSuccessorDrawing) {
  // Kept for the whole process, as the program keeps its one: releasing the
  // last EGL display unloads Mesa's driver with its allocations.
  static const auto& instance = *new Result<std::shared_ptr<gpu::Instance>>(gl::create_headless_instance());
  ASSERT_TRUE(instance.ok()) << instance.error();
  const std::shared_ptr<OffscreenSurface> surface = gl::create_offscreen_surface();
  auto earlier = std::make_optional(create_gpu_context(instance.value(), *surface));
  ASSERT_TRUE(earlier->ok()) << earlier->error();
  auto successor = create_gpu_context(instance.value(), *surface);
  ASSERT_TRUE(successor.ok()) << successor.error();
  earlier.reset();

  auto renderer = create_layer_renderer(successor.value(), surface, SELF_CHECK_WIDTH, SELF_CHECK_HEIGHT);
  ASSERT_TRUE(renderer.ok()) << renderer.error();
  render_layer(successor.value(), renderer.value(), 1.0f, 0.0f, self_check_frame(), std::nullopt);
  const Status shown = check_self_check_pixels(surface->read_pixels());
  EXPECT_TRUE(shown.ok()) << shown.error();
}

}  // namespace
}  // namespace nivora::render
