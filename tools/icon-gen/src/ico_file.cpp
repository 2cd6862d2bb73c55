#include "ico_file.h"

namespace nivora::icon {

namespace {

constexpr std::size_t DIRECTORY_SIZE = 6;
constexpr std::size_t ENTRY_SIZE = 16;
constexpr std::size_t BITMAP_HEADER_SIZE = 40;
constexpr int MAX_SIZE = 256;

void put16(std::vector<std::uint8_t>& out, std::uint32_t value) {
  out.push_back(static_cast<std::uint8_t>(value));
  out.push_back(static_cast<std::uint8_t>(value >> 8));
}

void put32(std::vector<std::uint8_t>& out, std::uint32_t value) {
  put16(out, value & 0xFFFF);
  put16(out, value >> 16);
}

std::size_t mask_row_bytes(int size) { return ((static_cast<std::size_t>(size) + 31) / 32) * 4; }

std::size_t image_bytes(int size) {
  const auto n = static_cast<std::size_t>(size);
  return BITMAP_HEADER_SIZE + n * n * 4 + mask_row_bytes(size) * n;
}

void put_image(std::vector<std::uint8_t>& out, const IconImage& image) {
  const auto n = static_cast<std::uint32_t>(image.size);
  // The bitmap header counts the colour rows and the mask rows together.
  put32(out, BITMAP_HEADER_SIZE);
  put32(out, n);
  put32(out, 2 * n);
  put16(out, 1);   // planes
  put16(out, 32);  // bits per pixel
  put32(out, 0);   // uncompressed
  put32(out, static_cast<std::uint32_t>(image_bytes(image.size) - BITMAP_HEADER_SIZE));
  for (int i = 0; i < 4; ++i) put32(out, 0);  // resolution and palette: unused

  for (int y = image.size - 1; y >= 0; --y) {
    for (int x = 0; x < image.size; ++x) {
      const std::uint8_t* p = &image.rgba[(static_cast<std::size_t>(y) * n + x) * 4];
      out.insert(out.end(), {p[2], p[1], p[0], p[3]});
    }
  }
  for (int y = image.size - 1; y >= 0; --y) {
    std::vector<std::uint8_t> row(mask_row_bytes(image.size), 0);
    for (int x = 0; x < image.size; ++x) {
      if (image.rgba[(static_cast<std::size_t>(y) * n + x) * 4 + 3] == 0)
        row[static_cast<std::size_t>(x) / 8] |= static_cast<std::uint8_t>(0x80u >> (x % 8));
    }
    out.insert(out.end(), row.begin(), row.end());
  }
}

}  // namespace

Result<std::vector<std::uint8_t>> encode_ico(const std::vector<IconImage>& images) {
  for (const IconImage& image : images) {
    if (image.size < 1 || image.size > MAX_SIZE)
      return fail("icon sizes go from 1 to 256 pixels", ErrorCode::invalid_input);
    if (image.rgba.size() != static_cast<std::size_t>(image.size) * image.size * 4)
      return fail("icon pixels do not match the icon size", ErrorCode::invalid_input);
  }
  std::vector<std::uint8_t> out;
  put16(out, 0);  // reserved
  put16(out, 1);  // icon, not cursor
  put16(out, static_cast<std::uint32_t>(images.size()));
  std::size_t offset = DIRECTORY_SIZE + ENTRY_SIZE * images.size();
  for (const IconImage& image : images) {
    // 256 is written as 0 in the one-byte size fields.
    out.push_back(static_cast<std::uint8_t>(image.size % MAX_SIZE));
    out.push_back(static_cast<std::uint8_t>(image.size % MAX_SIZE));
    out.push_back(0);  // no palette
    out.push_back(0);
    put16(out, 1);
    put16(out, 32);
    put32(out, static_cast<std::uint32_t>(image_bytes(image.size)));
    put32(out, static_cast<std::uint32_t>(offset));
    offset += image_bytes(image.size);
  }
  for (const IconImage& image : images) put_image(out, image);
  return out;
}

}  // namespace nivora::icon
