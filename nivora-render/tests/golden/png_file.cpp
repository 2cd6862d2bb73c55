#include "png_file.h"

#include <png.h>

namespace nivora::render {

Result<RgbaPicture> read_rgba_png(const std::string& path) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (png_image_begin_read_from_file(&image, path.c_str()) == 0) {
    return fail("cannot read " + path + ": " + image.message);
  }
  image.format = PNG_FORMAT_RGBA;
  RgbaPicture picture{image.width, image.height, std::vector<std::uint8_t>(PNG_IMAGE_SIZE(image))};
  if (png_image_finish_read(&image, nullptr, picture.bytes.data(), 0, nullptr) == 0) {
    const std::string message = image.message;
    png_image_free(&image);
    return fail("cannot decode " + path + ": " + message);
  }
  return picture;
}

Status write_rgba_png(const std::string& path, const RgbaPicture& picture) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = picture.width;
  image.height = picture.height;
  image.format = PNG_FORMAT_RGBA;
  if (picture.bytes.size() != PNG_IMAGE_SIZE(image)) return fail("pixel count does not match " + path);
  if (png_image_write_to_file(&image, path.c_str(), 0, picture.bytes.data(), 0, nullptr) == 0) {
    return fail("cannot write " + path + ": " + image.message);
  }
  return Done{};
}

}  // namespace nivora::render
