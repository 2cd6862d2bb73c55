/*
 * Drives the recording renderer through encode and checks the journal of GPU calls it recorded,
 * each one a string such as "create_buffer particles 24576". Renderer state carries over between
 * encodes: the instance buffer, the grid texture, the bind group and the compiled pipelines. The
 * repeated-encode assertions read the journal as holding only the latest encode's calls, so a
 * count of 0 after a second encode means nothing was rebuilt. The tests cover buffer growth, grid
 * validation and upload order, full-screen pass tiles, per-shape draw runs, and viewport clipping.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "recording_fixture.h"

namespace nivora::render {
namespace {

using EncodeFrame = RecordingRenderer;

// One step of the growth sequence: the instance count encoded, the capacity expected afterwards,
// and whether that step must create a new particle buffer.
struct GrowthCase {
  std::size_t instances;
  std::uint64_t capacity;
  bool new_buffer;
};

// The rows run in order on one renderer, so each depends on the last. 256 fits exactly; 257
// doubles to 512 with a new buffer; 300 and then 10 keep 512, since the buffer never shrinks; 1025
// needs 2048.
TEST_F(EncodeFrame, InstanceBufferGrowsToThePowerOfTwoAboveTheCountAndNeverShrinks) {
  const GrowthCase cases[] = {
      {256, 256, false}, {257, 512, true}, {300, 512, false}, {10, 512, false}, {1025, 2048, true},
  };
  for (const GrowthCase& c : cases) {
    encode(frame_with_instances(c.instances));
    EXPECT_EQ(renderer.instance_capacity, c.capacity) << c.instances;
    // Each instance takes 48 bytes, so 512 instances need a 24576-byte buffer.
    EXPECT_EQ(renderer.instance_buffer->size(), c.capacity * 48) << c.instances;
    EXPECT_EQ(journal->count("create_buffer particles"), c.new_buffer ? 1u : 0u) << c.instances;
    // Only the instances of this frame are written, not the whole capacity: for 300 instances that
    // is 14400 bytes.
    EXPECT_TRUE(journal->contains("write_buffer particles 0 " + std::to_string(c.instances * 48)));
    // Four vertices, one per quad corner, drawn once for each instance, starting at vertex 0 and
    // instance 0.
    EXPECT_TRUE(journal->contains("draw 4 " + std::to_string(c.instances) + " 0 0"));
  }
}

// 300 rounds up to 512, and 512 × 48 gives the 24576 bytes asserted.
TEST_F(EncodeFrame, FreshRendererGivenThreeHundredInstancesHoldsFiveHundredTwelve) {
  encode(frame_with_instances(300));
  EXPECT_TRUE(journal->contains("create_buffer particles 24576"));
  // The whole buffer is bound, not just the written part.
  EXPECT_TRUE(journal->contains("set_vertex_buffer 0 particles 0 24576"));
}

// 80 × 45 needs 3600 bytes, so 3599 is refused. The 1 × 1 grid that is left stays bound beside the
// 256 × 256 terms texture.
TEST_F(EncodeFrame, GridWhoseLengthDoesNotMatchItsDimensionsIsNotUploaded) {
  encode(frame_with_grid(80, 45, 3599));
  EXPECT_EQ(journal->count("create_texture grid"), 0u);
  EXPECT_EQ(journal->count("write_texture"), 0u);
  EXPECT_EQ(renderer.grid_width, 1u);
  EXPECT_TRUE(journal->contains("set_bind_group 0 grid 1x1 terms 256x256"));
}

TEST_F(EncodeFrame, GridWithZeroDimensionIsNotUploaded) {
  encode(frame_with_grid(0, 45, 0));
  EXPECT_EQ(journal->count("write_texture"), 0u);
}

TEST_F(EncodeFrame, GridDimensionsWhoseProductWrapsIn32BitsDoNotMatchAnEmptyGrid) {
  // 65536 × 65536 is 0 in 32-bit arithmetic; uploading would read 4 GiB past an empty list.
  encode(frame_with_grid(65536, 65536, 0));
  EXPECT_EQ(journal->count("create_texture grid"), 0u);
  EXPECT_EQ(journal->count("write_texture"), 0u);
}

// The bind group must name the new texture, so it is made after the texture. The upload goes into
// that texture, and the bind happens last.
TEST_F(EncodeFrame, NewGridSizeRecreatesTextureAndBindGroupBeforeThatFramesUpload) {
  encode(frame_with_grid(80, 45, 3600));
  const long texture = journal->find("create_texture grid 80x45 R8Unorm");
  const long group = journal->find("create_bind_group nivora grid 80x45");
  const long upload = journal->find("write_texture grid 80x45 row 80 rows 45 bytes 3600");
  ASSERT_GE(texture, 0);
  ASSERT_GT(group, texture);
  ASSERT_GT(upload, group);
  EXPECT_GT(journal->find("set_bind_group 0 grid 80x45"), upload);

  // Same dimensions again: no texture or group is created, but the frame's grid is still uploaded
  // once.
  encode(frame_with_grid(80, 45, 3600));
  EXPECT_EQ(journal->count("create_texture"), 0u) << "same size reuses the texture";
  EXPECT_EQ(journal->count("create_bind_group"), 0u);
  EXPECT_EQ(journal->count("write_texture grid 80x45"), 1u);

  // 40 × 23 is 920 bytes, a new size, so the texture is made again.
  encode(frame_with_grid(40, 23, 920));
  EXPECT_EQ(journal->count("create_texture grid 40x23"), 1u);
}

// An aurora frame carries no grid, so the 80 × 45 texture from the frost frame stays in the bind
// group and nothing is uploaded.
TEST_F(EncodeFrame, FrameWithoutGridKeepsThePreviousGridBound) {
  encode(frame_with_grid(80, 45, 3600));
  FrameOutput aurora;
  aurora.pass = PASS_AURORA;
  encode(aurora);
  EXPECT_TRUE(journal->contains("set_bind_group 0 grid 80x45 terms 256x256")) << "the frost's terms texture is kept";
  EXPECT_EQ(journal->count("write_texture"), 0u);
}

// A default frame still clears to zero, writes the 1088-byte globals, and ends with submit, but
// draws nothing.
TEST_F(EncodeFrame, EmptyFrameIsTheClearAlone) {
  encode(FrameOutput{});
  EXPECT_TRUE(journal->contains("begin_render_pass nivora clear 0 0 0 0"));
  EXPECT_EQ(journal->count("draw"), 0u);
  EXPECT_EQ(journal->count("set_pipeline"), 0u);
  EXPECT_TRUE(journal->contains("write_buffer globals 0 1088"));
  EXPECT_EQ(journal->count("write_buffer particles"), 0u);
  EXPECT_EQ(journal->calls.back(), "submit");
}

// The tiles draw comes straight after its pipeline and its tile buffer are set, two and one calls
// earlier. The particle pipeline and the three-instance draw follow it.
TEST_F(EncodeFrame, FullScreenPassDrawsItsTilesBeforeTheParticles) {
  FrameOutput frame = frame_with_instances(3);
  frame.pass = PASS_TIDE;
  frame.params[frame_param::tide::BAND] = 256.0f;
  encode(frame);
  // No grid to judge by: every tile of the 256 × 256 layer, one rectangle a row.
  const std::size_t rows = 256 / PASS_TILE_PIXELS;
  EXPECT_TRUE(journal->contains("write_buffer pass tiles 0 " + std::to_string(rows * sizeof(PassTile))));
  const long pass_draw = journal->find("draw 4 " + std::to_string(rows) + " 0 0");
  const long particles = journal->find("set_pipeline vs_main");
  ASSERT_GE(pass_draw, 0);
  EXPECT_GT(journal->find("draw 4 3 0 0"), particles);
  EXPECT_GT(particles, pass_draw);
  EXPECT_EQ(journal->find("set_pipeline vs_tiles"), pass_draw - 2);
  EXPECT_EQ(journal->find("set_vertex_buffer 0 pass tiles"), pass_draw - 1);
}

// Runs follow the input order and are not sorted. Seed, seed makes one run of 2 at instance 0,
// then flake at 2, then seed at 3. COUNT, which names no shape, joins the droplet after it in a
// run of 2 at 4. That gives four runs, four pipeline switches, three compiled programs and one
// vertex-buffer bind.
TEST_F(EncodeFrame, ParticlesDrawOneRunPerShapeProgramInOrderEachProgramCompiledOnce) {
  FrameOutput frame;
  for (std::uint32_t s : {shape::SEED, shape::SEED, shape::FLAKE, shape::SEED, shape::COUNT, shape::DROPLET}) {
    frame.instances.emplace_back().shape = s;
  }
  encode(frame);
  EXPECT_EQ(journal->count("create_render_pipeline nivora pipeline vs_main"), 3u) << "seed, flake, droplet";
  EXPECT_EQ(journal->count("set_vertex_buffer 0 particles"), 1u);
  std::vector<std::string> draws;
  for (const std::string& call : journal->calls) {
    if (call.starts_with("draw")) draws.push_back(call);
  }
  // The unknown id is drawn as a droplet, in the droplet's run.
  EXPECT_EQ(draws, (std::vector<std::string>{"draw 4 2 0 0", "draw 4 1 0 2", "draw 4 1 0 3", "draw 4 2 0 4"}));
  EXPECT_EQ(journal->count("set_pipeline vs_main"), 4u);

  encode(frame);
  EXPECT_EQ(journal->count("create_render_pipeline"), 0u) << "compiled programs are kept";
  EXPECT_EQ(journal->count("draw"), 4u);
}

// With an all-zero mist grid, no tile changes, so neither the terms pass nor the tiles draw
// happen.
TEST_F(EncodeFrame, PassThatChangesNoTileDrawsNeitherItNorItsTerms) {
  FrameOutput frame = frame_with_instances(2);
  frame.pass = PASS_MIST;
  frame.params[frame_param::mist::CELL] = 16.0f;
  frame.grid_cols = 16;
  frame.grid_rows = 16;
  frame.grid.assign(256, 0);  // no fog anywhere
  encode(frame);
  EXPECT_EQ(journal->count("begin_render_pass nivora terms"), 0u);
  EXPECT_EQ(journal->count("set_pipeline vs_tiles"), 0u);
  EXPECT_TRUE(journal->contains("draw 4 2 0 0")) << "the particles still draw";
}

// A tide frame without instances compiles the tiles pipeline and the Rgba16Unorm terms pipeline,
// and draws exactly those two.
TEST_F(EncodeFrame, PassPipelineIsCompiledOnFirstUseOnly) {
  FrameOutput tide;
  tide.pass = PASS_TIDE;
  encode(tide);
  EXPECT_EQ(journal->count("create_render_pipeline nivora pipeline vs_tiles"), 1u);
  EXPECT_EQ(journal->count("create_render_pipeline nivora terms pipeline vs_full Rgba16Unorm"), 1u);
  EXPECT_EQ(journal->count("draw"), 2u) << "the terms and the pass; no particles without instances";
  encode(tide);
  EXPECT_EQ(journal->count("create_render_pipeline"), 0u);
}

// Pass 9 matches no pass, so only the one particle draws: no tiles pipeline and no three-vertex
// triangle.
TEST_F(EncodeFrame, PassNumberThatNamesNoPassDrawsNoFullScreenTriangle) {
  FrameOutput frame = frame_with_instances(1);
  frame.pass = 9;
  encode(frame);
  EXPECT_EQ(journal->count("create_render_pipeline nivora pipeline vs_tiles"), 0u);
  EXPECT_EQ(journal->count("draw 3"), 0u);
  EXPECT_TRUE(journal->contains("draw 4 1 0 0"));
}

// The frame is 300 × 100 but the viewport is cut to 256 wide, while the first two floats of the
// uniforms still carry 300 and 100.
TEST_F(EncodeFrame, ViewportIsClippedToTheTargetWhileUniformsKeepTheFrameSize) {
  encode(FrameOutput{}, 300, 100);
  EXPECT_TRUE(journal->contains("set_viewport 0 0 256 100 0 1"));
  float size[2];
  std::memcpy(size, uniform_bytes().data(), sizeof(size));
  EXPECT_EQ(size[0], 300.0f);
  EXPECT_EQ(size[1], 100.0f);
}

}  // namespace
}  // namespace nivora::render
