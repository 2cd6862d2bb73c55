#include "nivora/platform/wayland/sway_tree.h"

#include <gtest/gtest.h>

#include <string>

namespace nivora::platform::wayland {
namespace {

// The shape of sway 1.7's GET_TREE, cut to what is read: a scratchpad output, one
// output with a panel of 30 pixels at the top (its workspace starts below it), a shown
// workspace with a tiled window, two floating ones (the second raised last) and one
// floating window inside a floating container, and a hidden workspace's window.
constexpr const char* TREE = R"({
  "id": 1, "type": "root", "name": "root", "rect": {"x": 0, "y": 0, "width": 1280, "height": 720},
  "nodes": [
    {"id": 2, "type": "output", "name": "__i3", "rect": {"x": 0, "y": 0, "width": 1280, "height": 720},
     "nodes": [{"id": 3, "type": "workspace", "name": "__i3_scratch",
                "rect": {"x": 0, "y": 0, "width": 1280, "height": 720}, "nodes": [], "floating_nodes": []}]},
    {"id": 4, "type": "output", "name": "HEADLESS-1", "current_workspace": "1",
     "rect": {"x": 0, "y": 0, "width": 1280, "height": 720},
     "nodes": [
       {"id": 5, "type": "workspace", "name": "1", "rect": {"x": 0, "y": 30, "width": 1280, "height": 690},
        "nodes": [{"id": 10, "type": "con", "pid": 100, "visible": true, "fullscreen_mode": 0,
                   "rect": {"x": 0, "y": 30, "width": 1280, "height": 690}, "nodes": []}],
        "floating_nodes": [
          {"id": 11, "type": "floating_con", "pid": 101, "visible": true,
           "rect": {"x": 100, "y": 200, "width": 400, "height": 300}, "nodes": []},
          {"id": 12, "type": "floating_con", "pid": 102, "visible": true,
           "rect": {"x": 300, "y": 250, "width": 200, "height": 100}, "nodes": []},
          {"id": 13, "type": "floating_con", "rect": {"x": 600, "y": 100, "width": 300, "height": 200},
           "nodes": [{"id": 14, "type": "con", "pid": 103, "visible": true,
                      "rect": {"x": 600, "y": 100, "width": 300, "height": 200}, "nodes": []}]}]},
       {"id": 6, "type": "workspace", "name": "2", "rect": {"x": 0, "y": 30, "width": 1280, "height": 690},
        "nodes": [{"id": 20, "type": "con", "pid": 200, "visible": false,
                   "rect": {"x": 0, "y": 30, "width": 1280, "height": 690}, "nodes": []}]}]}
  ]})";

TEST(SwayTree, ReadsOutputsWithTheirShownWorkspaceAndWindowsFrontToBack) {
  const Result<SwayDesktop> desktop = parse_sway_tree(TREE);
  ASSERT_TRUE(desktop.ok()) << desktop.error();
  ASSERT_EQ(desktop.value().outputs.size(), 1u);
  const SwayOutput& output = desktop.value().outputs[0];
  EXPECT_EQ(output.name, "HEADLESS-1");
  ASSERT_TRUE(output.has_workspace);
  EXPECT_EQ(output.workspace.y, 30.0);
  EXPECT_EQ(output.workspace.h, 690.0);

  std::vector<std::uint64_t> order;
  for (const app::DesktopWindow& window : desktop.value().windows) order.push_back(window.handle);
  // Floating windows above tiled ones, the last raised first; the hidden workspace's none.
  EXPECT_EQ(order, (std::vector<std::uint64_t>{14, 12, 11, 10}));
  const app::DesktopWindow& raised = desktop.value().windows[1];
  EXPECT_EQ(raised.x, 300.0);
  EXPECT_EQ(raised.y, 250.0);
  EXPECT_EQ(raised.w, 200.0);
  EXPECT_EQ(raised.h, 100.0);
}

TEST(SwayTree, PutsFullScreenWindowsInFront) {
  const std::string tree = R"({"type": "root", "nodes": [
    {"type": "output", "name": "DP-1", "current_workspace": "1", "rect": {"x": 0, "y": 0, "width": 800, "height": 600},
     "nodes": [{"type": "workspace", "name": "1", "rect": {"x": 0, "y": 0, "width": 800, "height": 600},
       "nodes": [{"id": 1, "type": "con", "pid": 1, "visible": true, "fullscreen_mode": 0,
                  "rect": {"x": 0, "y": 0, "width": 400, "height": 600}},
                 {"id": 2, "type": "con", "pid": 2, "visible": true, "fullscreen_mode": 1,
                  "rect": {"x": 0, "y": 0, "width": 800, "height": 600}}],
       "floating_nodes": [{"id": 3, "type": "floating_con", "pid": 3, "visible": true,
                           "rect": {"x": 10, "y": 10, "width": 50, "height": 50}}]}]}]})";
  const Result<SwayDesktop> desktop = parse_sway_tree(tree);
  ASSERT_TRUE(desktop.ok()) << desktop.error();
  ASSERT_EQ(desktop.value().windows.size(), 3u);
  EXPECT_EQ(desktop.value().windows[0].handle, 2u);
  EXPECT_TRUE(desktop.value().windows[0].fullscreen_state);
  EXPECT_FALSE(desktop.value().windows[1].fullscreen_state);
}

TEST(SwayTree, SkipsWhatIsMalformedAndRefusesWhatIsNoTree) {
  struct Case {
    const char* what;
    std::string text;
    bool ok;
    std::size_t windows;
  };
  const std::string deep = std::string(200, '[') + std::string(200, ']');
  std::string nested = R"({"type": "root", "nodes": [{"type": "output", "name": "A", "current_workspace": "1",
    "rect": {"x": 0, "y": 0, "width": 1, "height": 1}, "nodes": [{"type": "workspace", "name": "1",
    "rect": {"x": 0, "y": 0, "width": 1, "height": 1}, "nodes": [)";
  for (int i = 0; i < 100; ++i) nested += R"({"type": "con", "nodes": [)";
  for (int i = 0; i < 100; ++i) nested += "]}";
  nested += "]}]}]}";
  const Case cases[] = {
      {"not JSON", "i3-ipc garbage", false, 0},
      {"not an object", "[1, 2, 3]", false, 0},
      {"deeply nested arrays", deep, false, 0},
      {"a container tree deeper than any sway makes", nested, false, 0},
      {"no outputs", R"({"type": "root"})", true, 0},
      {"an output without a rectangle", R"({"nodes": [{"type": "output", "name": "A"}]})", true, 0},
      {"a window whose rectangle is text",
       R"({"nodes": [{"type": "output", "name": "A", "current_workspace": "1",
           "rect": {"x": 0, "y": 0, "width": 9, "height": 9},
           "nodes": [{"type": "workspace", "name": "1", "rect": {"x": 0, "y": 0, "width": 9, "height": 9},
             "nodes": [{"type": "con", "pid": 1, "visible": true, "rect": {"x": "0", "y": 0, "width": 1, "height": 1}},
                       {"type": "con", "pid": 2, "visible": true, "rect": {"x": 0, "y": 0, "width": -5, "height": 1}},
                       {"type": "con", "pid": 3, "visible": "yes", "rect": {"x": 0, "y": 0, "width": 1, "height": 1}},
                       {"type": "con", "pid": 4, "visible": true, "rect": {"x": 1, "y": 1, "width": 2, "height": 2}}]}]}]})",
       true, 1},
  };
  for (const Case& c : cases) {
    const Result<SwayDesktop> desktop = parse_sway_tree(c.text);
    EXPECT_EQ(desktop.ok(), c.ok) << c.what;
    if (desktop.ok()) {
      EXPECT_EQ(desktop.value().windows.size(), c.windows) << c.what;
    }
  }
}

}  // namespace
}  // namespace nivora::platform::wayland
