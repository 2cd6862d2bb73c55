#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "ico_file.h"

namespace nivora::icon {
namespace {

std::uint32_t read32(const std::vector<std::uint8_t>& bytes, std::size_t at) {
  return bytes[at] | (bytes[at + 1] << 8) | (bytes[at + 2] << 16) | (static_cast<std::uint32_t>(bytes[at + 3]) << 24);
}
std::uint32_t read16(const std::vector<std::uint8_t>& bytes, std::size_t at) { return bytes[at] | (bytes[at + 1] << 8); }

TEST(EncodeIco, WritesBottomUpBgraWithATransparencyMask) {
  // 2 × 2: red, green on top; blue, transparent below.
  const IconImage image{2, {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 9, 9, 9, 0}};
  const auto encoded = encode_ico({image});
  ASSERT_TRUE(encoded.ok()) << encoded.error();
  const std::vector<std::uint8_t>& bytes = encoded.value();

  EXPECT_EQ(read16(bytes, 0), 0u);
  EXPECT_EQ(read16(bytes, 2), 1u);  // icon
  EXPECT_EQ(read16(bytes, 4), 1u);  // one image
  EXPECT_EQ(bytes[6], 2);           // width
  EXPECT_EQ(bytes[7], 2);           // height
  EXPECT_EQ(read16(bytes, 12), 32u);
  const std::uint32_t length = read32(bytes, 14);
  const std::uint32_t offset = read32(bytes, 18);
  ASSERT_EQ(offset + length, bytes.size());

  EXPECT_EQ(read32(bytes, offset), 40u);
  EXPECT_EQ(read32(bytes, offset + 4), 2u);
  EXPECT_EQ(read32(bytes, offset + 8), 4u);  // colour rows and mask rows
  const std::size_t pixels = offset + 40;
  // First stored row is the bottom one: blue, then the transparent pixel.
  EXPECT_EQ(std::vector<std::uint8_t>(bytes.begin() + pixels, bytes.begin() + pixels + 8),
            (std::vector<std::uint8_t>{255, 0, 0, 255, 9, 9, 9, 0}));
  // Then the top row: red, green as BGRA.
  EXPECT_EQ(std::vector<std::uint8_t>(bytes.begin() + pixels + 8, bytes.begin() + pixels + 16),
            (std::vector<std::uint8_t>{0, 0, 255, 255, 0, 255, 0, 255}));
  // Mask rows, 4 bytes each, bottom first: only the bottom-right pixel is masked.
  const std::size_t mask = pixels + 16;
  EXPECT_EQ(bytes[mask], 0x40);
  EXPECT_EQ(bytes[mask + 4], 0x00);
}

TEST(EncodeIco, PlacesSeveralImagesOneAfterAnother) {
  const auto encoded = encode_ico(
      {{16, std::vector<std::uint8_t>(16 * 16 * 4, 7)}, {256, std::vector<std::uint8_t>(256 * 256 * 4, 9)}});
  ASSERT_TRUE(encoded.ok()) << encoded.error();
  const std::vector<std::uint8_t>& bytes = encoded.value();
  EXPECT_EQ(read16(bytes, 4), 2u);
  EXPECT_EQ(bytes[6 + 16], 0);  // 256 is written as 0
  const std::uint32_t first_end = read32(bytes, 6 + 8) + read32(bytes, 6 + 12);
  EXPECT_EQ(read32(bytes, 6 + 16 + 12), first_end);
  EXPECT_EQ(read32(bytes, 6 + 16 + 12) + read32(bytes, 6 + 16 + 8), bytes.size());
}

TEST(EncodeIco, RefusesImagesThatDoNotFit) {
  for (const IconImage& image : {IconImage{257, std::vector<std::uint8_t>(257 * 257 * 4)}, IconImage{0, {}},
                                 IconImage{4, std::vector<std::uint8_t>(10)}}) {
    const auto encoded = encode_ico({image});
    ASSERT_FALSE(encoded.ok()) << "size " << image.size;
    EXPECT_EQ(encoded.code(), ErrorCode::invalid_input);
  }
}

}  // namespace
}  // namespace nivora::icon
