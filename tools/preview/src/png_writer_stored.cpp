// PNG writing where the platform has no libpng (the Windows build): the image
// data goes into zlib "stored" blocks, uncompressed, which every PNG reader
// accepts. Files are larger than libpng's, the pixels the same.
#include <array>
#include <cstdio>
#include <memory>

#include "png_writer.h"

namespace nivora::preview {
namespace {

// A stored block holds at most this many bytes.
constexpr std::size_t STORED_BLOCK_MAX = 65535;

std::array<std::uint32_t, 256> crc_table() {
  std::array<std::uint32_t, 256> table{};
  for (std::uint32_t n = 0; n < 256; ++n) {
    std::uint32_t c = n;
    for (int k = 0; k < 8; ++k) c = (c & 1u) != 0 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    table[n] = c;
  }
  return table;
}

std::uint32_t crc32(const std::vector<std::uint8_t>& bytes) {
  static const std::array<std::uint32_t, 256> table = crc_table();
  std::uint32_t c = 0xFFFFFFFFu;
  for (std::uint8_t b : bytes) c = table[(c ^ b) & 0xFFu] ^ (c >> 8);
  return c ^ 0xFFFFFFFFu;
}

void put_u32(std::vector<std::uint8_t>& out, std::uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(value >> shift));
}

// Length, type and data, and the CRC of type and data.
void put_chunk(std::vector<std::uint8_t>& file, const char* type, const std::vector<std::uint8_t>& data) {
  put_u32(file, static_cast<std::uint32_t>(data.size()));
  std::vector<std::uint8_t> typed(type, type + 4);
  typed.insert(typed.end(), data.begin(), data.end());
  file.insert(file.end(), typed.begin(), typed.end());
  put_u32(file, crc32(typed));
}

// A zlib stream of stored blocks around `raw`.
std::vector<std::uint8_t> zlib_stored(const std::vector<std::uint8_t>& raw) {
  std::vector<std::uint8_t> out = {0x78, 0x01};  // deflate, 32 KiB window, no dictionary
  std::uint32_t a = 1;
  std::uint32_t b = 0;
  for (std::uint8_t byte : raw) {
    a = (a + byte) % 65521u;
    b = (b + a) % 65521u;
  }
  std::size_t at = 0;
  do {
    const std::size_t length = std::min(STORED_BLOCK_MAX, raw.size() - at);
    const bool last = at + length == raw.size();
    out.push_back(last ? 1 : 0);
    const auto len = static_cast<std::uint16_t>(length);
    out.push_back(static_cast<std::uint8_t>(len & 0xFFu));
    out.push_back(static_cast<std::uint8_t>(len >> 8));
    out.push_back(static_cast<std::uint8_t>(~len & 0xFFu));
    out.push_back(static_cast<std::uint8_t>((~len >> 8) & 0xFFu));
    out.insert(out.end(), raw.begin() + static_cast<std::ptrdiff_t>(at),
               raw.begin() + static_cast<std::ptrdiff_t>(at + length));
    at += length;
  } while (at < raw.size());
  put_u32(out, (b << 16) | a);
  return out;
}

}  // namespace

Status write_png(const std::string& path, std::uint32_t width, std::uint32_t height,
                      PngKind kind, const std::vector<std::uint8_t>& pixels) {
  const std::size_t channels = kind == PngKind::rgb ? 3 : 4;
  if (pixels.size() != std::size_t{width} * height * channels) return fail("pixel count does not match");
  if (width == 0 || height == 0) return fail("image without pixels");

  std::vector<std::uint8_t> header;
  put_u32(header, width);
  put_u32(header, height);
  header.push_back(8);                                  // bits per channel
  header.push_back(kind == PngKind::rgb ? 2 : 6);       // colour type: RGB or RGBA
  header.insert(header.end(), {0, 0, 0});               // deflate, adaptive filters, no interlace
  // Each row: filter type 0 (none), then its pixels.
  const std::size_t row_bytes = std::size_t{width} * channels;
  std::vector<std::uint8_t> raw;
  raw.reserve((row_bytes + 1) * height);
  for (std::uint32_t y = 0; y < height; ++y) {
    raw.push_back(0);
    const auto row = pixels.begin() + static_cast<std::ptrdiff_t>(y * row_bytes);
    raw.insert(raw.end(), row, row + static_cast<std::ptrdiff_t>(row_bytes));
  }

  std::vector<std::uint8_t> file = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  put_chunk(file, "IHDR", header);
  put_chunk(file, "IDAT", zlib_stored(raw));
  put_chunk(file, "IEND", {});

  std::unique_ptr<std::FILE, int (*)(std::FILE*)> out(std::fopen(path.c_str(), "wb"), &std::fclose);
  if (!out) return fail("cannot open " + path + " for writing", ErrorCode::io);
  if (std::fwrite(file.data(), 1, file.size(), out.get()) != file.size()) return fail("cannot write " + path, ErrorCode::io);
  if (std::fclose(out.release()) != 0) return fail("cannot finish writing " + path, ErrorCode::io);
  return Done{};
}

}  // namespace nivora::preview
