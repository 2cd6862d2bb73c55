#include "png_writer.h"

#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <memory>

namespace nivora::preview {
namespace {

// libpng reports errors by longjmp, so everything it may jump out of lives here,
// where there is no C++ object to unwind.
bool write_rows(png_structp png, png_infop info, std::FILE* file, png_uint_32 width,
                png_uint_32 height, int color_type, png_bytepp rows) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_init_io(png, file);
  png_set_IHDR(png, info, width, height, 8, color_type, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  png_write_image(png, rows);
  png_write_end(png, nullptr);
  return true;
}

}  // namespace

Status write_png(const std::string& path, std::uint32_t width, std::uint32_t height,
                      PngKind kind, const std::vector<std::uint8_t>& pixels) {
  const std::size_t channels = kind == PngKind::rgb ? 3 : 4;
  if (pixels.size() != std::size_t{width} * height * channels) return fail("pixel count does not match");
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "wb"), &std::fclose);
  if (!file) return fail("cannot open " + path + " for writing", ErrorCode::io);

  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (info == nullptr) {
    png_destroy_write_struct(&png, nullptr);
    return fail("libpng could not start");
  }
  std::vector<png_bytep> rows(height);
  for (std::uint32_t y = 0; y < height; ++y) {
    rows[y] = const_cast<png_bytep>(pixels.data() + std::size_t{y} * width * channels);
  }
  const bool ok = write_rows(png, info, file.get(), width, height,
                             kind == PngKind::rgb ? PNG_COLOR_TYPE_RGB : PNG_COLOR_TYPE_RGBA, rows.data());
  png_destroy_write_struct(&png, &info);
  if (!ok) return fail("libpng failed while writing " + path, ErrorCode::io);
  // A full disk may only show when the last buffered bytes are flushed.
  if (std::fclose(file.release()) != 0) return fail("cannot finish writing " + path, ErrorCode::io);
  return Done{};
}

}  // namespace nivora::preview
