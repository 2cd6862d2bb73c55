#include "layer_stacking.h"

namespace nivora::platform::x11 {

std::optional<LayerPlacement> place_layers(const std::vector<RootChild>& children) {
  // The others bottom to top, and where the lowest layer sits among them now.
  std::vector<const RootChild*> others;
  std::optional<std::size_t> current;
  for (const RootChild& child : children) {
    if (child.layer) {
      if (!current) current = others.size();
    } else {
      others.push_back(&child);
    }
  }
  if (!current || others.empty()) return std::nullopt;

  // The slot among the others the layers go to: just above the topmost frame, or where
  // they are when nothing is managed; never above another program's popup.
  std::size_t slot = *current;
  for (std::size_t i = others.size(); i-- > 0;) {
    if (others[i]->frame) {
      slot = i + 1;
      break;
    }
  }
  for (std::size_t i = 0; i < slot; ++i) {
    if (others[i]->foreign_popup) {
      slot = i;
      break;
    }
  }

  // In place when every layer has exactly the slot's others below it (which also
  // means no other window lies between them).
  std::size_t below = 0;
  bool in_place = true;
  for (const RootChild& child : children) {
    if (!child.layer) {
      ++below;
    } else if (below != slot) {
      in_place = false;
    }
  }
  if (in_place) return std::nullopt;
  if (slot == 0) return LayerPlacement{others.front()->window, true};
  return LayerPlacement{others[slot - 1]->window, false};
}

}  // namespace nivora::platform::x11
