// nivora-icon-png FOLDER SIZE...: writes the program icon as FOLDER/SIZExSIZE/apps/nivora-app.png
// for each size, the layout of a hicolor icon theme (the Debian package installs it).
// The 32-pixel picture is resampled by area in premultiplied alpha, so edges neither
// darken nor fringe.
#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "nivora/tray/icon_image.h"

namespace {

constexpr int MIN_SIZE = 8;
constexpr int MAX_SIZE = 512;

// The picture at `size` pixels, straight RGBA.
std::vector<std::uint8_t> resample(const nivora::tray::IconImage& source, int size) {
  const int from = nivora::tray::ICON_SIZE;
  const double step = static_cast<double>(from) / size;
  std::vector<std::uint8_t> out(static_cast<std::size_t>(size) * size * 4);
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      double sum[4] = {0, 0, 0, 0};
      double area = 0.0;
      const double x0 = x * step, x1 = (x + 1) * step, y0 = y * step, y1 = (y + 1) * step;
      for (int sy = static_cast<int>(y0); sy < std::min(from, static_cast<int>(std::ceil(y1))); ++sy) {
        const double h = std::min<double>(sy + 1, y1) - std::max<double>(sy, y0);
        for (int sx = static_cast<int>(x0); sx < std::min(from, static_cast<int>(std::ceil(x1))); ++sx) {
          const double w = std::min<double>(sx + 1, x1) - std::max<double>(sx, x0);
          if (w <= 0.0 || h <= 0.0) continue;
          const std::uint8_t* p = &source[static_cast<std::size_t>((sy * from + sx) * 4)];
          const double alpha = p[3] / 255.0;
          for (int c = 0; c < 3; ++c) sum[c] += p[c] * alpha * w * h;
          sum[3] += alpha * w * h;
          area += w * h;
        }
      }
      std::uint8_t* q = &out[static_cast<std::size_t>((y * size + x) * 4)];
      const double alpha = area > 0.0 ? sum[3] / area : 0.0;
      for (int c = 0; c < 3; ++c) {
        q[c] = alpha > 0.0 ? static_cast<std::uint8_t>(std::lround(std::clamp(sum[c] / sum[3], 0.0, 255.0))) : 0;
      }
      q[3] = static_cast<std::uint8_t>(std::lround(alpha * 255.0));
    }
  }
  return out;
}

bool write_png(const std::filesystem::path& path, const std::vector<std::uint8_t>& rgba, int size) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(size);
  image.height = static_cast<png_uint_32>(size);
  image.format = PNG_FORMAT_RGBA;
  const std::filesystem::path partial = path.string() + ".part";
  if (png_image_write_to_file(&image, partial.c_str(), 0, rgba.data(), 0, nullptr) == 0) {
    std::cerr << "nivora-icon-png: " << partial << ": " << image.message << "\n";
    return false;
  }
  std::error_code ec;
  std::filesystem::rename(partial, path, ec);
  if (ec) std::cerr << "nivora-icon-png: " << path << ": " << ec.message() << "\n";
  return !ec;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::cerr << "usage: nivora-icon-png FOLDER SIZE...\n";
    return 2;
  }
  const std::filesystem::path folder = argv[1];
  const nivora::tray::IconImage picture = nivora::tray::make_icon_image();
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
    if (!write_png(apps / "nivora-app.png", resample(picture, size), size)) return 1;
  }
  return 0;
}
