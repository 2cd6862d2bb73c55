// nivora-icon-gen OUTPUT.ico: writes the program icon at the sizes Windows shows
// (title bars, lists, the taskbar, Explorer's medium icons).
#include <cstdio>
#include <fstream>
#include <iostream>
#include <vector>

#include "ico_file.h"
#include "icon_image.h"

namespace {

constexpr int ICON_SIZES[] = {16, 24, 32, 48, 64};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: nivora-icon-gen OUTPUT.ico\n";
    return 2;
  }
  std::vector<nivora::icon::IconImage> images;
  for (int size : ICON_SIZES) images.push_back({size, nivora::icon::badge_image(size)});
  const std::vector<std::uint8_t> bytes = nivora::icon::encode_ico(images);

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
