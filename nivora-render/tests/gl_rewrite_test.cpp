// Rewrites that make a program cheaper (returning before the noise where the
// grid holds no frost, skipping occluders a pixel is clear of) must draw what
// the program drew before, to within one step of eight-bit colour.
#include <gtest/gtest.h>

#include <cmath>
#include <iterator>
#include <utility>

#include "gl_fixture.h"
#include "reference_shaders.h"

namespace nivora::render {
namespace {

class GlRewrite : public GlTarget {
protected:
  // The frame drawn by the layer's own pipeline in `slot` and by the reference
  // program in its place; the layer's pipeline is put back afterwards.
  std::pair<Image, Image> both(PipelineSlot& slot, ShaderProgram program, ReferenceProgram before,
                               const FrameOutput& frame, float scale, float time) {
    Image now = draw(frame, scale, time);  // also compiles the slot's pipeline
    auto reference =
        create_program_pipeline(device(), renderer(), program, reference_shader_sources(before));
    EXPECT_TRUE(reference.ok()) << reference.error();
    if (!reference.ok()) return {now, now};
    std::swap(slot.pipeline, reference.value());
    Image then = draw(frame, scale, time);
    std::swap(slot.pipeline, reference.value());
    return {now, then};
  }
};

// Occluders that overlap each other and the frame's edges, an inverted one, and
// more than a layer lets through.
void add_occluders(FrameOutput& frame, float radius) {
  frame.occluder_radius = radius;
  frame.occluders = {{0.0f, 230.0f, 256.0f, 26.0f},  {40.0f, 40.0f, 90.0f, 60.0f},
                     {100.0f, 70.0f, 80.0f, 80.0f},  {-20.0f, 150.0f, 60.0f, 40.0f},
                     {200.0f, 10.0f, -30.0f, 50.0f}, {150.0f, 160.0f, 0.0f, 30.0f},
                     {120.5f, 180.25f, 33.3f, 17.7f}};
}

FrameOutput frost_frame(float intensity, float radius) {
  FrameOutput frame;
  frame.pass = PASS_FROST;
  frame.params[0] = intensity;
  frame.params[1] = 8.0f;  // cell size: 32 cells over the 256-pixel target
  add_occluders(frame, radius);
  frame.grid_cols = 32;
  frame.grid_rows = 32;
  frame.grid.resize(32 * 32);
  for (std::size_t i = 0; i < frame.grid.size(); ++i) {
    const std::size_t x = i % 32;
    const std::size_t y = i / 32;
    // Rings of strong ice, a band around the no-frost threshold, and empty cells.
    if (y < 8) frame.grid[i] = static_cast<std::uint8_t>((x * 37 + y * 11) % 256);
    else if (y < 16) frame.grid[i] = static_cast<std::uint8_t>((x * 2 + y * 5) % 72);
    else if (y < 24) frame.grid[i] = static_cast<std::uint8_t>(x * 8);
    else frame.grid[i] = 0;
  }
  return frame;
}

TEST_F(GlRewrite, FrostDrawsWhatItDrewBefore) {
  struct Case {
    float intensity;
    float radius;
    float scale;
    float time;
  };
  const Case cases[] = {{1.0f, 8.0f, 1.0f, 0.0f}, {0.6f, 0.0f, 2.0f, 3.7f}, {1.0f, 30.0f, 0.5f, 12.25f}};
  for (const Case& c : cases) {
    auto [now, then] = both(renderer().pass_pipelines[PASS_FROST], ShaderProgram::frost,
                            ReferenceProgram::frost_before, frost_frame(c.intensity, c.radius),
                            c.scale, c.time);
    EXPECT_GT(then.max_alpha(), 100) << "the reference draws frost";
    EXPECT_LE(now.max_difference(then), 1) << "scale " << c.scale << " time " << c.time;
  }
}

TEST_F(GlRewrite, ParticlesDrawWhatTheyDrewBefore) {
  const float layers[] = {LAYER_FREE, LAYER_DOCK, 1.0f, 2.0f, 3.5f, 6.0f};
  for (float radius : {0.0f, 6.0f, 40.0f}) {
    FrameOutput frame = blank_frame();
    add_occluders(frame, radius);
    for (std::uint32_t i = 0; i < 160; ++i) {
      const auto f = static_cast<float>(i);
      Instance inst = make_instance(i % shape::COUNT, {std::fmod(f * 41.0f, 256.0f), std::fmod(f * 23.0f, 256.0f)},
                                    6.0f + std::fmod(f, 14.0f), 1.5f, 0.1f + std::fmod(f * 0.37f, 0.8f),
                                    {0.9f, 0.8f, 0.7f, 1.0f});
      inst.rot = f * 0.3f;
      inst.layer = layers[i % std::size(layers)];
      frame.instances.push_back(inst);
    }
    auto [now, then] = both(renderer().particle_pipeline, ShaderProgram::particles,
                            ReferenceProgram::particles_before, frame, 1.0f, 1.5f);
    EXPECT_GT(then.max_alpha(), 100);
    EXPECT_LE(now.max_difference(then), 1) << "radius " << radius;
  }
}

}  // namespace
}  // namespace nivora::render
