// Pixels drawn by the Direct3D 11 backend: placement, blending, viewport and
// uploads, read back from an offscreen BGRA target.
#include <algorithm>
#include <array>
#include <span>
#include <utility>
#include <vector>

#include "d3d11_fixture.h"

namespace nivora::render::d3d11::test {
namespace {

constexpr Rgba OPAQUE_RED{1.0f, 0.0f, 0.0f, 1.0f};

TEST_F(D3d11Target, EmptyFrameIsFullyTransparent) {
  draw({quad(8.0f, 8.0f, 4.0f, OPAQUE_RED)});
  draw({});
  for (std::uint32_t y = 0; y < HEIGHT; ++y) {
    for (std::uint32_t x = 0; x < WIDTH; ++x) ASSERT_EQ(at(x, y), Bgra{}) << x << "," << y;
  }
}

TEST_F(D3d11Target, QuadCoversItsFramePixelsWithRowZeroAtTheTop) {
  // Centre (8, 4), half size 2: pixels x 6..9, y 2..5.
  draw({quad(8.0f, 4.0f, 2.0f, OPAQUE_RED)});
  const Bgra red{0, 0, 255, 255};
  EXPECT_EQ(at(6, 2), red);
  EXPECT_EQ(at(9, 5), red);
  EXPECT_EQ(at(5, 3), Bgra{});
  EXPECT_EQ(at(10, 3), Bgra{});
  EXPECT_EQ(at(7, 1), Bgra{});
  EXPECT_EQ(at(7, 6), Bgra{});
  // A frame flipped upside down would show the quad here.
  EXPECT_EQ(at(7, HEIGHT - 4), Bgra{});
}

TEST_F(D3d11Target, LaterInstancesBlendPremultipliedOverEarlierOnes) {
  struct Case {
    const char* name;
    Rgba below;
    Rgba above;
    Bgra expected;
  };
  // Premultiplied "over": result = above + below × (1 − above alpha), alpha alike.
  const std::array<Case, 4> cases = {{
      {"half red over opaque blue", {0.0f, 0.0f, 1.0f, 1.0f}, {0.5f, 0.0f, 0.0f, 0.5f}, {128, 0, 128, 255}},
      {"half red over nothing", {0.0f, 0.0f, 0.0f, 0.0f}, {0.5f, 0.0f, 0.0f, 0.5f}, {0, 0, 128, 128}},
      {"additive glow (alpha 0) over half green",
       {0.0f, 0.5f, 0.0f, 0.5f}, {0.25f, 0.0f, 0.0f, 0.0f}, {0, 128, 64, 128}},
      {"opaque white hides what is below", {0.0f, 0.0f, 1.0f, 1.0f}, {1.0f, 1.0f, 1.0f, 1.0f}, {255, 255, 255, 255}},
  }};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    draw({quad(16.0f, 8.0f, 4.0f, c.below), quad(16.0f, 8.0f, 4.0f, c.above)});
    EXPECT_PRED3(close_to, at(16, 8), c.expected, 1) << at(16, 8);
  }
}

TEST_F(D3d11Target, ViewportLimitsTheDrawnArea) {
  write_uniforms(0.0f, {0.0f, 0.5f, 0.0f, 0.5f});
  draw({}, true, Viewport{20.0f, 10.0f});
  const Bgra half_green{0, 128, 0, 128};
  EXPECT_PRED3(close_to, at(0, 0), half_green, 1);
  EXPECT_PRED3(close_to, at(19, 9), half_green, 1);
  EXPECT_EQ(at(20, 9), Bgra{});
  EXPECT_EQ(at(19, 10), Bgra{});
  EXPECT_EQ(at(WIDTH - 1, HEIGHT - 1), Bgra{});
}

TEST_F(D3d11Target, GridTextureUploadPutsRowZeroAtTheTopAndLaterUploadsReplaceIt) {
  // The clamped sampler gives the corner texels unmixed at the frame's corners.
  const auto corners = [&] {
    return std::array<int, 4>{at(0, 0).a, at(WIDTH - 1, 0).a, at(0, HEIGHT - 1).a,
                              at(WIDTH - 1, HEIGHT - 1).a};
  };
  write_uniforms(1.0f, {});
  const std::array<std::uint8_t, 8> first = {10, 20, 30, 40, 50, 60, 70, 80};
  queue().write_texture(*grid_, std::as_bytes(std::span(first)), 4, 2, 4, 2);
  draw({}, true);
  EXPECT_EQ(corners(), (std::array<int, 4>{10, 40, 50, 80}));

  const std::array<std::uint8_t, 8> second = {200, 0, 0, 0, 0, 0, 0, 100};
  queue().write_texture(*grid_, std::as_bytes(std::span(second)), 4, 2, 4, 2);
  draw({}, true);
  EXPECT_EQ(corners(), (std::array<int, 4>{200, 0, 0, 100}));
}

TEST_F(D3d11Target, TermsTextureDrawnByOnePassIsReadAtSixteenBitsByTheNext) {
  // 0.25 + 1/2048: an eight-bit texture cannot hold the 1/2048.
  write_uniforms(0.0f, {0.25f + 1.0f / 2048.0f, 0.5f, 0.0f, 1.0f});
  auto encoder = device().create_command_encoder("test");
  auto terms = encoder->begin_render_pass({"terms", made(device().create_view(terms_)), gpu::Color{}});
  terms->set_bind_group(0, drawing_terms_);
  terms->set_pipeline(full_screen_);
  terms->draw(3, 1, 0, 0);
  terms->end();
  terms.reset();
  const gpu::SurfaceTexture current = surface_->acquire();
  auto pass = encoder->begin_render_pass({"test", made(device().create_view(current.texture)), gpu::Color{}});
  pass->set_bind_group(0, bind_group_);
  pass->set_pipeline(terms_reader_);
  pass->draw(3, 1, 0, 0);
  pass->end();
  pass.reset();
  queue().submit(encoder->finish());
  ASSERT_EQ(surface_->present(), gpu::PresentStatus::success);
  // Red: (1/2048) × 512 = 0.25; green: 0.5.
  for (const auto& [x, y] : {std::pair{0u, 0u}, std::pair{WIDTH - 1, HEIGHT - 1}}) {
    EXPECT_PRED3(close_to, at(x, y), (Bgra{0, 128, 64, 255}), 2) << x << "," << y << ": " << at(x, y);
  }
}

TEST_F(D3d11Target, InstanceShapeMultipliesByTheGridUnderIt) {
  const std::array<std::uint8_t, 8> grid = {255, 255, 255, 255, 0, 0, 0, 0};
  queue().write_texture(*grid_, std::as_bytes(std::span(grid)), 4, 2, 4, 2);
  draw({quad(4.0f, 4.0f, 2.0f, OPAQUE_RED, 1), quad(4.0f, 12.0f, 2.0f, OPAQUE_RED, 1)});
  // Rows 2 and 13 sample beyond the texel centres, where the clamp leaves one row.
  EXPECT_EQ(at(4, 2), (Bgra{0, 0, 255, 255}));
  EXPECT_EQ(at(4, 13), Bgra{});
}

TEST_F(D3d11Target, BufferWritesAtAnOffsetKeepTheRestOfTheBuffer) {
  // Vertex data: two writes fill two records.
  const Instance a = quad(4.0f, 4.0f, 2.0f, OPAQUE_RED);
  const Instance b = quad(20.0f, 4.0f, 2.0f, {0.0f, 0.0f, 1.0f, 1.0f});
  queue().write_buffer(*instances_, 0, std::as_bytes(std::span(&a, 1)));
  queue().write_buffer(*instances_, sizeof(Instance), std::as_bytes(std::span(&b, 1)));
  const gpu::SurfaceTexture current = surface_->acquire();
  auto encoder = device().create_command_encoder("test");
  auto pass = encoder->begin_render_pass({"test", made(device().create_view(current.texture)), {}});
  pass->set_bind_group(0, bind_group_);
  pass->set_pipeline(quads_);
  pass->set_vertex_buffer(0, instances_, 0, instances_->size());
  pass->draw(4, 2, 0, 0);
  pass->end();
  queue().submit(encoder->finish());
  ASSERT_EQ(surface_->present(), gpu::PresentStatus::success);
  EXPECT_EQ(at(4, 4), (Bgra{0, 0, 255, 255}));
  EXPECT_EQ(at(20, 4), (Bgra{255, 0, 0, 255}));

  // Uniforms: the colour written alone at offset 16 survives a later write of
  // the first 16 bytes (constant buffers are uploaded whole).
  const std::array<float, 4> colour = {0.0f, 0.0f, 0.5f, 0.5f};
  queue().write_buffer(*uniforms_, 16, std::as_bytes(std::span(colour)));
  const std::array<float, 4> frame = {static_cast<float>(WIDTH), static_cast<float>(HEIGHT), 0.0f, 0.0f};
  queue().write_buffer(*uniforms_, 0, std::as_bytes(std::span(frame)));
  draw({}, true);
  EXPECT_PRED3(close_to, at(10, 10), (Bgra{128, 0, 0, 128}), 1) << at(10, 10);
}

TEST_F(D3d11Target, DrawsFromAFirstInstanceDrawOnlyTheInstancesFromThere) {
  // The renderer draws the particles as runs of one program each: a run starts
  // at its first instance in the one buffer.
  const std::array<Instance, 3> quads = {quad(4.0f, 4.0f, 2.0f, OPAQUE_RED), quad(12.0f, 4.0f, 2.0f, OPAQUE_RED),
                                         quad(20.0f, 4.0f, 2.0f, OPAQUE_RED)};
  queue().write_buffer(*instances_, 0, std::as_bytes(std::span(quads)));
  const gpu::SurfaceTexture current = surface_->acquire();
  auto encoder = device().create_command_encoder("test");
  auto pass = encoder->begin_render_pass({"test", made(device().create_view(current.texture)), {}});
  pass->set_bind_group(0, bind_group_);
  pass->set_pipeline(quads_);
  pass->set_vertex_buffer(0, instances_, 0, instances_->size());
  pass->draw(4, 1, 0, 1);
  pass->draw(4, 1, 0, 2);
  pass->end();
  queue().submit(encoder->finish());
  ASSERT_EQ(surface_->present(), gpu::PresentStatus::success);
  EXPECT_EQ(at(4, 4), Bgra{}) << "the first instance is in no run";
  EXPECT_EQ(at(12, 4), (Bgra{0, 0, 255, 255}));
  EXPECT_EQ(at(20, 4), (Bgra{0, 0, 255, 255}));
}

TEST_F(D3d11Target, WritesBeyondABufferOrTextureAreRefusedAndChangeNothing) {
  const Instance a = quad(4.0f, 4.0f, 2.0f, OPAQUE_RED);
  queue().write_buffer(*instances_, 0, std::as_bytes(std::span(&a, 1)));
  const std::array<Instance, 2> too_late = {quad(4.0f, 4.0f, 2.0f, {}), quad(4.0f, 4.0f, 2.0f, {})};
  queue().write_buffer(*instances_, instances_->size() - sizeof(Instance),
                       std::as_bytes(std::span(too_late)));
  queue().write_buffer(*uniforms_, UNIFORM_SIZE + 16, std::as_bytes(std::span(too_late)));
  const std::array<std::uint8_t, 4> short_grid = {1, 2, 3, 4};
  queue().write_texture(*grid_, std::as_bytes(std::span(short_grid)), 4, 2, 4, 2);
  queue().write_texture(*grid_, std::as_bytes(std::span(short_grid)), 8, 1, 8, 1);

  const gpu::SurfaceTexture current = surface_->acquire();
  auto encoder = device().create_command_encoder("test");
  auto pass = encoder->begin_render_pass({"test", made(device().create_view(current.texture)), {}});
  pass->set_bind_group(0, bind_group_);
  pass->set_pipeline(quads_);
  pass->set_vertex_buffer(0, instances_, 0, instances_->size());
  pass->draw(4, 1, 0, 0);
  pass->end();
  queue().submit(encoder->finish());
  ASSERT_EQ(surface_->present(), gpu::PresentStatus::success);
  EXPECT_EQ(at(4, 4), (Bgra{0, 0, 255, 255}));
}

// Frames drawn back to back, each with the instance buffer rewritten and the
// frame read back at once, as a layer does: every frame shows this frame's
// quads in their own colour. A draw that read a stale buffer would leave a
// quad's new place empty; one that read no colour would show it black.
TEST_F(D3d11Target, BackToBackFramesShowEachFramesOwnInstances) {
  constexpr int FRAMES = 300;
  constexpr int QUADS = static_cast<int>(INSTANCE_CAPACITY);
  constexpr float HALF_SIZE = 1.5f;
  std::vector<Instance> instances(QUADS);
  for (int k = 0; k < FRAMES; ++k) {
    for (int q = 0; q < QUADS; ++q) {
      // White at an opacity of its own, premultiplied; the quads walk across
      // the frame so no two consecutive frames put a quad in the same place.
      const float alpha = 0.3f + 0.1f * static_cast<float>(q % 8);
      const float x = 2.0f + static_cast<float>((k * 3 + q * 4) % (WIDTH - 4));
      const float y = 2.0f + static_cast<float>((q * 5 + k) % (HEIGHT - 4));
      instances[q] = quad(x, y, HALF_SIZE, {alpha, alpha, alpha, alpha});
    }
    draw(instances);
    const std::vector<std::uint8_t> pixels = offscreen_->read_pixels();
    ASSERT_EQ(pixels.size(), std::size_t{WIDTH} * HEIGHT * 4);
    for (std::size_t i = 0; i < pixels.size(); i += 4) {
      const int darkest = std::min({pixels[i], pixels[i + 1], pixels[i + 2]});
      ASSERT_LE(pixels[i + 3] - darkest, 1) << "frame " << k << ", pixel " << i / 4 << " darker than white";
    }
    for (const Instance& q : instances) {
      const std::size_t centre =
          (static_cast<std::size_t>(q.pos.y) * WIDTH + static_cast<std::size_t>(q.pos.x)) * 4;
      ASSERT_GE(pixels[centre + 3], static_cast<int>(q.color.a * 255.0f) - 1)
          << "frame " << k << ": no quad at " << q.pos.x << "," << q.pos.y;
    }
  }
}

}  // namespace
}  // namespace nivora::render::d3d11::test
