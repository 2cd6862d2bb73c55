// nivora-icon-gen OUTPUT.ico: writes the program icon, the tray icon's picture, as
// an .ico file for the executable's resources, with each size Windows shows (title bars,
// the taskbar, Explorer's views) drawn at its own resolution.
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "ico_file.h"
#include "nivora/tray/icon_image.h"

namespace {

// Larger views scale the 128-pixel image; uncompressed, a 256-pixel one would add 270 KB.
constexpr int ICO_SIZES[] = {16, 20, 24, 32, 40, 48, 64, 128};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: nivora-icon-gen OUTPUT.ico\n";
    return 2;
  }
  std::vector<nivora::icon::IconImage> images;
  for (const int size : ICO_SIZES) {
    nivora::tray::IconPicture picture = nivora::tray::draw_icon(size);
    images.push_back({picture.size, std::move(picture.rgba)});
  }
  const auto encoded = nivora::icon::encode_ico(images);
  if (!encoded.ok()) {
    std::cerr << "nivora-icon-gen: " << encoded.error() << "\n";
    return 1;
  }
  const std::vector<std::uint8_t>& bytes = encoded.value();

  // Written beside the target and renamed, so a failed run never leaves half an icon.
  const std::string target = argv[1];
  const std::string partial = target + ".part";
  {
    std::ofstream out(partial, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out.flush()) {
      std::cerr << "nivora-icon-gen: cannot write " << partial << "\n";
      return 1;
    }
  }
  std::remove(target.c_str());
  if (std::rename(partial.c_str(), target.c_str()) != 0) {
    std::perror(("nivora-icon-gen: " + target).c_str());
    return 1;
  }
  return 0;
}
