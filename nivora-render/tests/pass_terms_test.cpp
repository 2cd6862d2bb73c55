// The full-screen passes' terms: drawn into their own texture ahead of the pass,
// at the size each pass asks for, once or every frame; a terms texture or
// program that cannot be had skips the pass and nothing else.
#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <string>

#include "nivora/log.h"
#include "nivora/render/globals.h"
#include "recording_fixture.h"

namespace nivora::render {
namespace {

using PassTerms = RecordingRenderer;

FrameOutput pass_frame(std::uint8_t pass, std::size_t instances = 0) {
  FrameOutput frame = frame_with_instances(instances);
  frame.pass = pass;
  return frame;
}

std::string size_text(std::uint32_t width, std::uint32_t height) {
  return std::to_string(width) + "x" + std::to_string(height);
}

struct PlanCase {
  const char* name;
  std::uint8_t pass;
  std::uint32_t frame_width;
  std::uint32_t frame_height;
  std::uint32_t terms_width;
  std::uint32_t terms_height;
  bool every_frame;
};

TEST_F(PassTerms, EachPassDrawsItsTermsAtItsSizeIntoItsOwnTextureBeforeThePass) {
  const PlanCase cases[] = {
      {"frost: a texel per pixel, once", PASS_FROST, 256, 100, 256, 100, false},
      {"aurora: a texel per pixel on a short layer, over the curtains' part", PASS_AURORA, 256, 100, 256, 55, true},
      {"aurora: coarser on a tall layer, its curtains scaling with the height", PASS_AURORA, 1920, 1080, 480, 149,
       true},
      {"tide: a texel per two pixels each way", PASS_TIDE, 256, 100, 128, 50, true},
      {"mist: a texel per four pixels each way, odd sizes round up", PASS_MIST, 255, 101, 64, 26, true},
  };
  for (const PlanCase& c : cases) {
    SetUp();  // a fresh renderer for each pass
    const std::string terms = size_text(c.terms_width, c.terms_height);
    encode(pass_frame(c.pass), c.frame_width, c.frame_height);
    const long created = journal->find("create_texture terms " + terms + " Rgba16Unorm");
    const long terms_pass = journal->find("begin_render_pass nivora terms clear 0 0 0 0");
    ASSERT_GE(created, 0) << c.name;
    ASSERT_GT(terms_pass, created) << c.name;
    // Drawn with the placeholder in the terms binding: never its own target.
    EXPECT_EQ(journal->calls[terms_pass + 1], "set_viewport 0 0 " + std::to_string(c.terms_width) + " " +
                                                  std::to_string(c.terms_height) + " 0 1")
        << c.name;
    EXPECT_EQ(journal->calls[terms_pass + 2], "set_bind_group 0 grid 1x1 terms 1x1") << c.name;
    EXPECT_EQ(journal->calls[terms_pass + 4], "draw 3 1 0 0") << c.name;
    const long main_pass = journal->find("begin_render_pass nivora clear", terms_pass);
    ASSERT_GT(main_pass, terms_pass) << c.name;
    EXPECT_GT(journal->find("set_bind_group 0 grid 1x1 terms " + terms, main_pass), main_pass) << c.name;
    EXPECT_GT(journal->find("set_pipeline vs_tiles", main_pass), main_pass) << c.name;

    encode(pass_frame(c.pass), c.frame_width, c.frame_height);
    EXPECT_EQ(journal->count("create_texture"), 0u) << c.name << ": the texture is kept";
    EXPECT_EQ(journal->count("create_bind_group"), 0u) << c.name;
    EXPECT_EQ(journal->count("begin_render_pass nivora terms"), c.every_frame ? 1u : 0u) << c.name;
    EXPECT_EQ(journal->count("draw 3 1 0 0"), c.every_frame ? 1u : 0u) << c.name << ": the terms";
    EXPECT_EQ(journal->count("set_pipeline vs_tiles"), 1u) << c.name << ": the pass";
  }
}

TEST_F(PassTerms, SmoothScaleReachesTheSmoothFieldsTermsAndTheUniformsButNotFrost) {
  struct Case {
    const char* name;
    std::uint8_t pass;
    float smooth_scale;
    std::uint32_t terms_width;  // of a 256 × 100 frame
    std::uint32_t terms_height;
  };
  const Case cases[] = {
      {"mist at half: a texel per eight pixels", PASS_MIST, 0.5f, 32, 13},
      {"tide at a third, rounded up", PASS_TIDE, 1.0f / 3.0f, 43, 17},
      {"aurora at half: a texel per two pixels", PASS_AURORA, 0.5f, 128, 28},
      {"frost's sharp noise keeps a texel a pixel", PASS_FROST, 0.5f, 256, 100},
      {"below the least scale: the least", PASS_MIST, 0.01f, 16, 7},
      {"not a number: full", PASS_MIST, std::numeric_limits<float>::quiet_NaN(), 64, 25},
  };
  for (const Case& c : cases) {
    SetUp();
    renderer.smooth_pass_scale = c.smooth_scale;
    encode(pass_frame(c.pass), 256, 100);
    const std::string size = std::to_string(c.terms_width) + " " + std::to_string(c.terms_height);
    const long terms_pass = journal->find("begin_render_pass nivora terms");
    ASSERT_GE(terms_pass, 0) << c.name;
    EXPECT_EQ(journal->calls[terms_pass + 1], "set_viewport 0 0 " + size + " 0 1") << c.name;
    float in_uniforms = 0.0f;
    std::memcpy(&in_uniforms, uniform_bytes().data() + GlobalsOffsets::params + 4 * frame_param::SMOOTH_SCALE,
                sizeof(float));
    EXPECT_EQ(in_uniforms, usable_smooth_scale(c.smooth_scale)) << c.name;
  }
  // Back at full scale the texture grows; lowered again it is kept.
  SetUp();
  renderer.smooth_pass_scale = 0.5f;
  encode(pass_frame(PASS_MIST), 256, 100);
  renderer.smooth_pass_scale = 1.0f;
  encode(pass_frame(PASS_MIST), 256, 100);
  EXPECT_TRUE(journal->contains("create_texture terms 64x25 Rgba16Unorm"));
  renderer.smooth_pass_scale = 0.5f;
  encode(pass_frame(PASS_MIST), 256, 100);
  EXPECT_EQ(journal->count("create_texture"), 0u);
  EXPECT_TRUE(journal->contains("set_viewport 0 0 33 14 0 1")) << "one texel more, where the texture has it";
}

TEST_F(PassTerms, TermsThatDoNotChangeAreDrawnAgainForANewSizeScaleOrAfterAnotherPass) {
  const auto frost_terms_drawn = [&](std::uint32_t width, float scale) {
    journal->calls.clear();
    encode_frame(renderer, *device, *queue, target, width, 100, scale, 0.0f, pass_frame(PASS_FROST));
    return journal->count("begin_render_pass nivora terms") == 1;
  };
  EXPECT_TRUE(frost_terms_drawn(200, 1.0f));
  EXPECT_FALSE(frost_terms_drawn(200, 1.0f));
  EXPECT_TRUE(frost_terms_drawn(200, 1.5f)) << "new scale";
  EXPECT_TRUE(frost_terms_drawn(220, 1.5f)) << "new size";
  encode(pass_frame(PASS_MIST), 220, 100);
  EXPECT_TRUE(frost_terms_drawn(220, 1.5f)) << "the mist drew its own terms in between";
  EXPECT_FALSE(frost_terms_drawn(220, 1.5f));
}

TEST_F(PassTerms, TermsTextureThatCannotBeCreatedSkipsThePassButNotTheParticlesAndIsTriedAgain) {
  log::Capture capture;
  device->max_texture_dimension = 64;
  encode(pass_frame(PASS_FROST, 5));
  EXPECT_EQ(journal->count("draw 3"), 0u);
  EXPECT_TRUE(journal->contains("draw 4 5 0 0"));
  EXPECT_TRUE(capture.contains("WARN nivora_render: textura de termos 256x256 não criada: "
                               "textura grande demais; a passagem é saltada"));

  device->max_texture_dimension = 256;
  encode(pass_frame(PASS_FROST, 5));
  EXPECT_EQ(journal->count("draw 3 1 0 0"), 1u) << "the terms";
  EXPECT_EQ(journal->count("set_pipeline vs_tiles"), 1u) << "the pass";
}

TEST_F(PassTerms, TermsProgramThatDoesNotCompileSkipsThePassForGoodButNotTheParticles) {
  log::Capture capture;
  device->refuse_pipeline_label = "nivora terms pipeline";
  for (int frame = 0; frame < 3; ++frame) encode(pass_frame(PASS_TIDE, 2));
  EXPECT_EQ(journal->count("create_render_pipeline"), 0u) << "a failed program is not compiled again";
  EXPECT_EQ(journal->count("draw 3"), 0u);
  EXPECT_TRUE(journal->contains("draw 4 2 0 0"));
  std::size_t errors = 0;
  for (const std::string& line : capture.lines()) {
    if (line.find("pipeline termos da maré não criado") != std::string::npos) ++errors;
  }
  EXPECT_EQ(errors, 1u);
}

}  // namespace
}  // namespace nivora::render
