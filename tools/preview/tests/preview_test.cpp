/*
 * Checks the preview tool's parts that need no GPU: option parsing and its error messages,
 * compositing the premultiplied layer over the desktop picture, the scripted window drag, and
 * where each taskbar layout puts the floor and the windows.
 */
#include <gtest/gtest.h>

#include <string>

#include "desktop.h"
#include "options.h"

namespace nivora::preview {
namespace {

TEST(PreviewOptions, ParsesEveryOption) {
  auto parsed = parse_options({"--effect", "tide", "--width", "320", "--height", "200", "--scale",
                               "1.5", "--seconds", "2.5", "--every", "3", "--out", "shots", "--raw",
                               "--seed", "42", "--intensity", "0.65", "--layout", "top"});
  ASSERT_TRUE(parsed.ok()) << parsed.error();
  const Options& o = parsed.value();
  EXPECT_EQ(o.effect, EffectKind::tide);
  EXPECT_EQ(o.width, 320u);
  EXPECT_EQ(o.height, 200u);
  EXPECT_FLOAT_EQ(o.scale, 1.5f);
  EXPECT_FLOAT_EQ(o.seconds, 2.5f);
  EXPECT_EQ(o.every, 3u);
  EXPECT_EQ(o.out_dir, "shots");
  EXPECT_TRUE(o.raw);
  EXPECT_EQ(o.seed, 42u);
  EXPECT_FLOAT_EQ(o.intensity, 0.65f);
  EXPECT_EQ(o.layout, TaskbarLayout::top);
}

TEST(PreviewOptions, RejectsBadInputNamingTheOption) {
  const struct {
    std::vector<std::string> args;
    const char* error;
  } cases[] = {
      {{"--effect", "Frost"}, "invalid value for --effect: Frost"},
      {{"--width", "0"}, "invalid value for --width: 0"},
      {{"--height", "12px"}, "invalid value for --height: 12px"},
      {{"--scale", "0.2"}, "invalid value for --scale: 0.2"},
      {{"--seconds", "nan"}, "invalid value for --seconds: nan"},
      {{"--every", "0"}, "invalid value for --every: 0"},
      {{"--intensity", "2"}, "invalid value for --intensity: 2"},
      {{"--layout", "left"}, "invalid value for --layout: left"},
      {{"--seconds"}, "option --seconds needs a value"},
      {{"--colour", "red"}, "unknown option --colour"},
  };
  // Each case must fail with exactly this message, which names the option and echoes the value as
  // given, such as "12px" or "nan".
  for (const auto& c : cases) {
    auto parsed = parse_options(c.args);
    ASSERT_FALSE(parsed.ok()) << c.error;
    EXPECT_EQ(parsed.error(), c.error);
  }
}

TEST(PreviewComposite, PremultipliedLayerGoesOverTheDesktop) {
  Picture desktop{2, 1, {200, 100, 50, 200, 100, 50}};
  // Pixel 0: transparent; pixel 1: half-covering white, premultiplied.
  const std::vector<std::uint8_t> layer = {0, 0, 0, 0, 128, 128, 128, 128};
  // This is premultiplied "over". Each desktop channel is scaled by 1 − 128/255 and rounded, so
  // 200 → 100, 100 → 50 and 50 → 25, and then the layer's 128 is added. Pixel 0 has alpha 0, so
  // the desktop shows through unchanged.
  const Picture seen = composite(desktop, layer);
  EXPECT_EQ(seen.rgb[0], 200);
  EXPECT_EQ(seen.rgb[3], 128 + 100);
  EXPECT_EQ(seen.rgb[4], 128 + 50);
  EXPECT_EQ(seen.rgb[5], 128 + 25);
}

TEST(PreviewDesktop, DraggedWindowMovesOnlyHalfWayThrough) {
  const ScriptedDesktop desktop(640, 360, 1.0f, 4.0f);
  EXPECT_EQ(desktop.windows_at(0.0)[1].x, desktop.windows_at(1.9)[1].x);
  EXPECT_GT(desktop.windows_at(3.0)[1].x, desktop.windows_at(1.9)[1].x);
  EXPECT_EQ(desktop.windows_at(0.0)[0].x, desktop.windows_at(3.0)[0].x);
}

// The program's layer ends at the top of a full-width bottom taskbar, which is then
// its floor; with the taskbar at the top or hidden the floor is the screen's bottom.
TEST(PreviewDesktop, TheFloorLiesWhereTheProgramPutsIt) {
  struct Case {
    TaskbarLayout layout;
    float scale;
    float floor_y;
  };
  // Only a bottom taskbar raises the floor, by 48 logical pixels times the scale: 768 − 48 = 720
  // at 1x and 768 − 96 = 672 at 2x.
  const Case cases[] = {{TaskbarLayout::bottom, 1.0f, 768.0f - 48.0f},
                        {TaskbarLayout::bottom, 2.0f, 768.0f - 96.0f},
                        {TaskbarLayout::top, 1.0f, 768.0f},
                        {TaskbarLayout::none, 2.0f, 768.0f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(taskbar_layout_name(c.layout)) + " " + std::to_string(c.scale));
    const ScriptedDesktop desktop(1366, 768, c.scale, 10.0f, c.layout);
    Scene scene = desktop.initial_scene();
    desktop.update(scene, 1.0);
    EXPECT_EQ(scene.width, 1366.0f);
    EXPECT_EQ(scene.height, c.floor_y);
    EXPECT_EQ(scene.scale, c.scale);
    // The floor ledges, however they are split, must add up to the full 1366-pixel width.
    float floor_length = 0.0f;
    for (const EdgeSpan& e : scene.ledges) floor_length += e.id == FLOOR_ID ? e.x1 - e.x0 : 0.0f;
    EXPECT_EQ(floor_length, 1366.0f) << "the whole floor is open ground";
    for (const SceneWindow& w : scene.windows) {
      // A top taskbar keeps windows at least 48·scale down, and every window must end at or above
      // the floor.
      EXPECT_GE(w.y, c.layout == TaskbarLayout::top ? 48.0f * c.scale : 0.0f) << "windows keep off the taskbar";
      EXPECT_LE(w.y + w.h, c.floor_y);
    }
  }
}

}  // namespace
}  // namespace nivora::preview
