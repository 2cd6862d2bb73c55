/*
 * Builds the uniform block with build_globals and reads it back at fixed byte offsets, so any
 * change to the layout, or to how a frame fills it, shows up here. The offsets read back show its
 * arguments are width, height, scale, time, the frame and an optional smooth scale. Rects start at
 * 64 and occluders at 576, in 16-byte slots, giving 1088 bytes in all.
 */
#include "nivora/render/globals.h"

#include <gtest/gtest.h>

#include <cstring>

namespace nivora::render {
namespace {

// memcpy reads a value at any offset without alignment or aliasing concerns.
template <typename T>
T read_at(const GlobalsBlock& block, std::size_t offset) {
  T value;
  std::memcpy(&value, block.data() + offset, sizeof(T));
  return value;
}

Rect numbered_rect(int i) {
  const auto f = static_cast<float>(i);
  return {f, f + 0.25f, f + 0.5f, f + 0.75f};
}

void expect_rect_at(const GlobalsBlock& block, std::size_t offset, const Rect& r) {
  EXPECT_EQ(read_at<float>(block, offset), r.x);
  EXPECT_EQ(read_at<float>(block, offset + 4), r.y);
  EXPECT_EQ(read_at<float>(block, offset + 8), r.w);
  EXPECT_EQ(read_at<float>(block, offset + 12), r.h);
}

TEST(Globals, FrameWithFortyOccludersAndFiveRectsIsLaidOutByteForByte) {
  FrameOutput frame;
  for (int i = 0; i < 40; ++i) frame.occluders.push_back(numbered_rect(100 + i));
  for (int i = 0; i < 5; ++i) frame.rects.push_back(numbered_rect(i));
  frame.params = {0.7f, 1.0f, 2.0f, 3.0f, 4.0f, 5.0f, 6.0f, 7.0f};
  frame.occluder_radius = 8.5f;

  const GlobalsBlock block = build_globals(1920, 1080, 1.5f, 12.25f, frame, 0.5f);

  ASSERT_EQ(block.size(), 1088u);
  EXPECT_EQ(read_at<float>(block, 0), 1920.0f);
  EXPECT_EQ(read_at<float>(block, 4), 1080.0f);
  EXPECT_EQ(read_at<float>(block, 8), 12.25f);
  EXPECT_EQ(read_at<float>(block, 12), 1.5f);
  EXPECT_EQ(read_at<float>(block, 16), 0.7f);  // intensity = params[0]
  EXPECT_EQ(read_at<std::uint32_t>(block, 20), 5u);
  // Forty occluders are capped at 32, and only the first 32, numbered 100..131, are written from
  // offset 576.
  EXPECT_EQ(read_at<std::uint32_t>(block, 24), 32u);
  EXPECT_EQ(read_at<float>(block, 28), 8.5f);
  for (std::size_t i = 0; i < 8; ++i) {
    // Slot SMOOTH_SCALE holds the 0.5 passed to build_globals, not the frame's own parameter.
    const float expected = i == frame_param::SMOOTH_SCALE ? 0.5f : frame.params[i];
    EXPECT_EQ(read_at<float>(block, 32 + 4 * i), expected) << "the renderer's slot holds the smooth scale";
  }

  for (int i = 0; i < 5; ++i) expect_rect_at(block, 64 + 16 * i, numbered_rect(i));
  // The 27 unused rect slots, bytes 144..575, must be zero.
  for (std::size_t offset = 64 + 16 * 5; offset < 576; ++offset) {
    ASSERT_EQ(block[offset], std::byte{0}) << "rect slot byte " << offset;
  }
  for (int i = 0; i < 32; ++i) expect_rect_at(block, 576 + 16 * i, numbered_rect(100 + i));
}

TEST(Globals, EmptyFrameLeavesEveryRectangleSlotZero) {
  const GlobalsBlock block = build_globals(1, 1, 1.0f, 0.0f, FrameOutput{});
  EXPECT_EQ(read_at<std::uint32_t>(block, 20), 0u);
  EXPECT_EQ(read_at<std::uint32_t>(block, 24), 0u);
  const std::size_t smooth_scale = 32 + 4 * frame_param::SMOOTH_SCALE;
  EXPECT_EQ(read_at<float>(block, smooth_scale), 1.0f) << "smooth fields at full resolution unless told";
  // Bytes 0..15 hold width, height, time and scale; the two counts and the smooth scale are
  // checked above.
  for (std::size_t offset = 16; offset < block.size(); ++offset) {
    if (offset >= 20 && offset < 28) continue;
    if (offset >= smooth_scale && offset < smooth_scale + 4) continue;
    ASSERT_EQ(block[offset], std::byte{0}) << offset;
  }
}

}  // namespace
}  // namespace nivora::render
