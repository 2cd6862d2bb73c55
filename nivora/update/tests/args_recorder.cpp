// Stands in for a new version of the program: writes the arguments it was started
// with, one per line, to its own path followed by ".args".
#include <fstream>

#include "file_ops.h"
#include "nivora/common/files.h"

int main(int argc, char** argv) {
  const auto self = nivora::update::running_executable_path();
  if (!self) return 1;
  const auto record = nivora::utf8_to_path(nivora::path_to_utf8(*self) + ".args");
  const auto partial = nivora::utf8_to_path(nivora::path_to_utf8(*self) + ".args.part");
  {
    std::ofstream out(partial, std::ios::binary | std::ios::trunc);
    for (int i = 1; i < argc; ++i) out << argv[i] << "\n";
  }
  // Appears whole, so a test polling for it never reads half a list.
  return nivora::replace_file(partial, record).ok() ? 0 : 1;
}
