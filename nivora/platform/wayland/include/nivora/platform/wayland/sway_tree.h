// The answer to sway's (and i3's) GET_TREE read into what the scenes need: each
// output with the area its shown workspace takes (the output less its panels), and
// the visible windows front to back. The text comes from another process: anything
// unexpected in it is skipped or refused, never trusted.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "nivora/app/platform.h"
#include "nivora/base/result.h"

namespace nivora::platform::wayland {

// A tree deeper than this is refused (sway's trees are a dozen levels at most).
inline constexpr std::size_t MAX_SWAY_TREE_DEPTH = 64;
// More windows than this are left out, the back-most first.
inline constexpr std::size_t MAX_SWAY_WINDOWS = 1024;

struct SwayOutput {
  std::string name;
  app::RectF64 rect;
  bool has_workspace = false;
  app::RectF64 workspace;  // the shown workspace's area, when has_workspace
};

struct SwayDesktop {
  std::vector<SwayOutput> outputs;
  // Per output: full-screen windows, then floating ones (the last raised first), then
  // tiled ones (which do not overlap).
  std::vector<app::DesktopWindow> windows;
};

Result<SwayDesktop> parse_sway_tree(std::string_view text);

}  // namespace nivora::platform::wayland
