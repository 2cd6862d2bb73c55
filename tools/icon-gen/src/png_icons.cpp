// nivora-icon-png FOLDER SIZE...: writes the program icon as FOLDER/SIZExSIZE/apps/nivora-app.png
// for each size, the layout of a hicolor icon theme (the Debian package installs it).
// Each size is drawn at its own resolution.
#include <png.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "nivora/base/result.h"
#include "nivora/tray/icon_image.h"

namespace {

constexpr int MIN_SIZE = 8;
constexpr int MAX_SIZE = 512;

// Written beside the target and renamed, so a failed run never leaves half an icon.
nivora::Result<nivora::Done> write_png(const std::filesystem::path& path, const nivora::tray::IconPicture& picture) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(picture.size);
  image.height = static_cast<png_uint_32>(picture.size);
  image.format = PNG_FORMAT_RGBA;
  const std::filesystem::path partial = path.string() + ".part";
  std::error_code ec;
  if (png_image_write_to_file(&image, partial.c_str(), 0, picture.rgba.data(), 0, nullptr) == 0) {
    std::filesystem::remove(partial, ec);
    return nivora::fail(partial.string() + ": " + image.message, nivora::ErrorCode::io);
  }
  std::filesystem::rename(partial, path, ec);
  if (ec) return nivora::fail(path.string() + ": " + ec.message(), nivora::ErrorCode::io);
  return nivora::Done{};
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::cerr << "usage: nivora-icon-png FOLDER SIZE...\n";
    return 2;
  }
  const std::filesystem::path folder = argv[1];
  for (int i = 2; i < argc; ++i) {
    const int size = std::atoi(argv[i]);
    if (size < MIN_SIZE || size > MAX_SIZE) {
      std::cerr << "nivora-icon-png: size " << argv[i] << " is not between " << MIN_SIZE << " and " << MAX_SIZE << "\n";
      return 2;
    }
    const std::filesystem::path apps = folder / (std::to_string(size) + "x" + std::to_string(size)) / "apps";
    std::error_code ec;
    std::filesystem::create_directories(apps, ec);
    if (ec) {
      std::cerr << "nivora-icon-png: " << apps << ": " << ec.message() << "\n";
      return 1;
    }
    if (const auto written = write_png(apps / "nivora-app.png", nivora::tray::draw_icon(size)); !written.ok()) {
      std::cerr << "nivora-icon-png: " << written.error() << "\n";
      return 1;
    }
  }
  return 0;
}
