// nivora-icon-gen OUTPUT.ico: writes the program icon, the tray icon's picture, as
// an .ico file for the executable's resources.
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "ico_file.h"
#include "nivora/tray/icon_image.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: nivora-icon-gen OUTPUT.ico\n";
    return 2;
  }
  const nivora::tray::IconImage picture = nivora::tray::make_icon_image();
  const nivora::icon::IconImage image{nivora::tray::ICON_SIZE, {picture.begin(), picture.end()}};
  const std::vector<std::uint8_t> bytes = nivora::icon::encode_ico({image});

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
