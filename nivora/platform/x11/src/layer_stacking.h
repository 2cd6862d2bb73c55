// Where the layer windows belong among the root's children. The layers sit directly
// above the topmost frame the window manager manages, so that every normal window is
// below them and every menu, tooltip, notification or lock screen of another program
// (override-redirect windows, which the manager does not stack) stays above. With no
// managed window there is nothing to be above: the layers stay where they are rather
// than go to the top, where they would cover those windows.
#pragma once

#include <cstddef>
#include <optional>
#include <vector>

namespace nivora::platform::x11 {

struct RootChild {
  unsigned long window = 0;
  bool layer = false;  // one of this program's layer windows
  bool frame = false;  // a managed window's frame (or the window itself without frames)
  // Shown, override-redirect, on the screen and not ours: the layers stay below it.
  bool foreign_popup = false;
};

// How to bring the layers to their place: each goes directly above (or, when `below`,
// directly below) `sibling`, in the order given, which keeps them together.
struct LayerPlacement {
  unsigned long sibling = 0;
  bool below = false;
};

// `children` bottom to top, as the server lists them. Nothing when the layers are in
// place already (or there is nothing to stack them against): a restack that changes
// nothing still costs every client above an event.
std::optional<LayerPlacement> place_layers(const std::vector<RootChild>& children);

}  // namespace nivora::platform::x11
