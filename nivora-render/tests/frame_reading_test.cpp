/*
 * Checks check_frame_buffer for a 3 × 3 RGBA frame of 12 bytes a row. Every row but the last must
 * be a full stride of at least 12 bytes, and the last row needs only its 12. Any refusal carries
 * invalid_input.
 */
#include "frame_reading.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <vector>

namespace nivora::render {
namespace {

TEST(FrameBufferCheck, AcceptsWholeFramesOnlyWhateverTheStride) {
  // Twice this value is 2^64, which wraps to 0 in a 64-bit size_t.
  constexpr std::size_t HUGE_STRIDE = std::numeric_limits<std::size_t>::max() / 2 + 1;
  const struct {
    const char* name;
    std::size_t size;
    std::size_t row_bytes;
    bool fits;
  } cases[] = {
      // A 3 × 3 frame: rows of 12 bytes.
      {"packed", 36, 12, true},
      {"padded rows, the last one unpadded", 44, 16, true},
      {"one byte short", 35, 12, false},
      {"rows narrower than the frame", 36, 8, false},
      {"padded rows without room for the last", 43, 16, false},
      {"nothing", 0, 12, false},
      // Two strides of 2^63 bytes wrap around to 0 in a size_t.
      {"stride that wraps", 36, HUGE_STRIDE, false},
  };
  for (const auto& c : cases) {
    std::vector<std::uint8_t> memory(c.size);
    const Status checked = check_frame_buffer(FrameBuffer{memory, c.row_bytes}, 3, 3);
    EXPECT_EQ(checked.ok(), c.fits) << c.name;
    if (!checked.ok()) {
      EXPECT_EQ(checked.code(), ErrorCode::invalid_input) << c.name;
    }
  }
}

// With 0 × 0 there is nothing to hold, so an empty buffer with a zero stride passes.
TEST(FrameBufferCheck, AnEmptyFrameNeedsNoMemory) {
  EXPECT_TRUE(check_frame_buffer(FrameBuffer{{}, 0}, 0, 0).ok());
}

}  // namespace
}  // namespace nivora::render
