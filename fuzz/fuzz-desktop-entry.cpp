// The autostart entry's Exec line, from the program's path: the directory it was
// installed or unpacked into is anyone's choice.
#include <cstdint>
#include <string>

#include "fuzz_check.h"
#include "nivora/platform/x11/desktop_entry.h"

using namespace nivora::platform::x11;
using nivora::fuzz::require;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string path(nivora::fuzz::as_text(data, size));
  if (path.find('\0') != std::string::npos) return 0;  // no path holds one
  const std::string value = exec_value_for(path);
  require(value.find('\n') == std::string::npos && value.find('\r') == std::string::npos,
          "the Exec value stays on its line");
  const auto back = path_of_exec_value(value);
  require(back.ok(), "a written Exec value reads back");
  require(back.value() == path, "it reads back as the same path");
  // Whatever else is in a file, reading it never breaks.
  (void)path_of_exec_value(path);
  return 0;
}
