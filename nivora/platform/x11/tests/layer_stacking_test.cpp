// Where the layers go among the root's children, without a server: the cases a
// desktop produces, each with the order the server reports bottom to top.
#include <gtest/gtest.h>

#include "layer_stacking.h"

#include <string>
#include <vector>

namespace nivora::platform::x11 {
namespace {

// One letter per root child, bottom to top: L a layer, F a managed frame, P another
// program's shown popup, o anything else (an unmapped or override-redirect helper
// window, the desktop without a manager). Windows are numbered from 1 upwards.
std::vector<RootChild> stack_of(const std::string& letters) {
  std::vector<RootChild> children;
  for (char letter : letters) {
    RootChild child;
    child.window = children.size() + 1;
    child.layer = letter == 'L';
    child.frame = letter == 'F';
    child.foreign_popup = letter == 'P';
    children.push_back(child);
  }
  return children;
}

// The order after applying `placement` the way the platform does.
std::string applied(const std::string& letters, const std::optional<LayerPlacement>& placement) {
  if (!placement) return letters;
  std::string others;
  std::string layers;
  for (char letter : letters) (letter == 'L' ? layers : others) += letter;
  const std::size_t sibling = placement->sibling - 1;  // its index in `letters`
  std::size_t slot = 0;  // how many others lie below the sibling
  for (std::size_t i = 0; i < sibling; ++i) slot += letters[i] != 'L' ? 1 : 0;
  if (!placement->below) ++slot;
  return others.substr(0, slot) + layers + others.substr(slot);
}

TEST(LayerStacking, LayersGoJustAboveTheTopmostFrameAndNeverAbovePopups) {
  struct Case {
    const char* name;
    const char* before;
    const char* after;
  };
  const Case cases[] = {
      {"a raised window went above the layer", "oFLF", "oFFL"},
      {"the bottom-most window was lowered below the layer's frame", "FLoF", "FoFL"},
      {"in place already", "oFFLP", "oFFLP"},
      {"two layers, one left behind", "FLFL", "FFLL"},
      {"two layers apart from each other", "LFFPL", "FFLLP"},
      {"no managed window: the layer stays", "oLo", "oLo"},
      {"no managed window, a popup at the top", "oLP", "oLP"},
      {"no managed window, a popup shown below the layer", "oPL", "oLP"},
      {"a popup below the topmost frame keeps the layer under it", "FPFL", "FLPF"},
      {"a lock screen under a frame stacked over it", "FLPF", "FLPF"},
      {"only popups and helpers", "PLo", "LPo"},
  };
  for (const Case& c : cases) {
    const auto placement = place_layers(stack_of(c.before));
    EXPECT_EQ(applied(c.before, placement), c.after) << c.name;
    if (std::string(c.before) == c.after) {
      EXPECT_FALSE(placement) << c.name << ": nothing to restack";
    }
  }
}

TEST(LayerStacking, NothingToStackAgainstLeavesTheLayersAlone) {
  EXPECT_FALSE(place_layers({}));
  EXPECT_FALSE(place_layers(stack_of("L")));
  EXPECT_FALSE(place_layers(stack_of("LL")));
  EXPECT_FALSE(place_layers(stack_of("FFP"))) << "no layer yet";
}

}  // namespace
}  // namespace nivora::platform::x11
