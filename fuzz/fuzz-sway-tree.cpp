// sway's GET_TREE answer: it comes from whatever listens on the socket SWAYSOCK names.
#include <cmath>
#include <cstdint>

#include "fuzz_check.h"
#include "nivora/platform/wayland/sway_tree.h"

using namespace nivora::platform::wayland;
using nivora::fuzz::require;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto desktop = parse_sway_tree(nivora::fuzz::as_text(data, size));
  if (!desktop.ok()) return 0;
  require(desktop.value().windows.size() <= MAX_SWAY_WINDOWS, "the window list stays bounded");
  for (const auto& window : desktop.value().windows) {
    require(std::isfinite(window.x) && std::isfinite(window.y) && std::isfinite(window.w) && std::isfinite(window.h),
            "every window rectangle is finite");
    require(window.w >= 0.0 && window.h >= 0.0, "no window has a negative size");
  }
  return 0;
}
