/*
 * Turns sway's tree JSON into outputs and visible windows. parse_sway_tree walks the root's
 * outputs and keeps each one's rect and its shown workspace's rect. It hands that workspace to
 * collect, which recurses through tiled and floating children to gather visible views. Per
 * workspace, windows come out fullscreen first, then floating topmost first, then tiled, and the
 * list is capped at MAX_SWAY_WINDOWS. Malformed nodes are skipped; only unparsable text, a
 * non-object root or a too-deep tree fail.
 */
#include "nivora/platform/wayland/sway_tree.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <cstdint>

namespace nivora::platform::wayland {
namespace {

using json = nlohmann::json;

std::string_view text_of(const json& node, const char* key) {
  const auto found = node.find(key);
  // A missing or non-string key reads as empty, which every caller treats as no match.
  if (found == node.end() || !found->is_string()) return {};
  return found->get_ref<const std::string&>();
}

// Finite numbers only: a rectangle with anything else is no rectangle.
std::optional<app::RectF64> rect_of(const json& node) {
  const auto found = node.find("rect");
  if (found == node.end() || !found->is_object()) return std::nullopt;
  double values[4] = {};
  const char* keys[4] = {"x", "y", "width", "height"};
  for (int i = 0; i < 4; ++i) {
    const auto value = found->find(keys[i]);
    if (value == found->end() || !value->is_number()) return std::nullopt;
    values[i] = value->get<double>();
    if (!std::isfinite(values[i])) return std::nullopt;
  }
  // Negative sizes are refused, zero sizes pass. For example, {x:0, y:0, width:-1, height:10}
  // gives no rect.
  if (values[2] < 0.0 || values[3] < 0.0) return std::nullopt;
  return app::RectF64{values[0], values[1], values[2], values[3]};
}

const json* children(const json& node, const char* key) {
  const auto found = node.find(key);
  return found != node.end() && found->is_array() ? &*found : nullptr;
}

// A view: a container that holds a program's surface (sway gives it a pid).
bool is_view(const json& node) {
  const std::string_view type = text_of(node, "type");
  // Containers without a pid are not kept, but their children are still walked below.
  return (type == "con" || type == "floating_con") && node.contains("pid");
}

struct WorkspaceWindows {
  std::vector<app::DesktopWindow> fullscreen;
  std::vector<app::DesktopWindow> floating;  // in the tree's order: the last is on top
  std::vector<app::DesktopWindow> tiled;
};

Status collect(const json& node, bool floating, std::size_t depth, WorkspaceWindows& out) {
  // The depth limit bounds the recursion, so a deeply nested reply fails instead of recursing
  // without end.
  if (depth > MAX_SWAY_TREE_DEPTH) return fail("árvore do sway demasiado funda", ErrorCode::invalid_input);
  if (!node.is_object()) return Done{};
  if (is_view(node)) {
    const auto visible = node.find("visible");
    const std::optional<app::RectF64> rect = rect_of(node);
    // A view needs visible true and a valid rect. Otherwise it is dropped, though its children are
    // still walked.
    if (visible == node.end() || !visible->is_boolean() || !visible->get<bool>() || !rect) return Done{};
    app::DesktopWindow window{rect->x, rect->y, rect->w, rect->h};
    if (const auto id = node.find("id"); id != node.end() && id->is_number_unsigned()) {
      window.handle = id->get<std::uint64_t>();
    }
    const auto mode = node.find("fullscreen_mode");
    // Any non-zero integer fullscreen_mode counts as fullscreen.
    window.fullscreen_state = mode != node.end() && mode->is_number_integer() && mode->get<std::int64_t>() != 0;
    (window.fullscreen_state ? out.fullscreen : floating ? out.floating : out.tiled).push_back(window);
  }
  // Children under nodes inherit the parent's floating flag, while those under floating_nodes are
  // always floating. So a tiled container inside a floating one is filed as floating.
  for (const auto& [key, is_floating] : {std::pair{"nodes", floating}, std::pair{"floating_nodes", true}}) {
    if (const json* list = children(node, key)) {
      for (const json& child : *list) {
        if (Status walked = collect(child, is_floating, depth + 1, out); !walked.ok()) return walked;
      }
    }
  }
  return Done{};
}

}  // namespace

Result<SwayDesktop> parse_sway_tree(std::string_view text) {
  const json root = json::parse(text, nullptr, false);
  if (root.is_discarded() || !root.is_object()) return fail("resposta do sway ilegível", ErrorCode::invalid_input);
  SwayDesktop desktop;
  const json* outputs = children(root, "nodes");
  if (outputs == nullptr) return desktop;
  for (const json& output : *outputs) {
    if (!output.is_object() || text_of(output, "type") != "output") continue;
    const std::string_view name = text_of(output, "name");
    const std::optional<app::RectF64> rect = rect_of(output);
    // sway's own holder of the scratchpad is no output anyone sees.
    if (name.empty() || name.starts_with("__") || !rect) continue;
    SwayOutput found{std::string(name), *rect, false, {}};
    const std::string_view shown = text_of(output, "current_workspace");
    const json* workspaces = children(output, "nodes");
    if (workspaces == nullptr) {
      desktop.outputs.push_back(std::move(found));
      continue;
    }
    for (const json& workspace : *workspaces) {
      if (!workspace.is_object() || text_of(workspace, "type") != "workspace") continue;
      // Only the workspace named by current_workspace is read; when that name is empty, none is.
      if (shown.empty() || text_of(workspace, "name") != shown) continue;
      if (const auto area = rect_of(workspace)) {
        found.has_workspace = true;
        found.workspace = *area;
      }
      WorkspaceWindows windows;
      // Depth starts at 2 for the output and workspace levels above. A failure anywhere aborts the
      // whole parse.
      if (Status walked = collect(workspace, false, 2, windows); !walked.ok()) return walked.failure();
      desktop.windows.insert(desktop.windows.end(), windows.fullscreen.begin(), windows.fullscreen.end());
      // Reversed, so the topmost floating window comes first, after fullscreen and before tiled.
      desktop.windows.insert(desktop.windows.end(), windows.floating.rbegin(), windows.floating.rend());
      desktop.windows.insert(desktop.windows.end(), windows.tiled.begin(), windows.tiled.end());
    }
    desktop.outputs.push_back(std::move(found));
  }
  // Truncation keeps the front, so the windows of earlier outputs survive over those of later
  // ones.
  if (desktop.windows.size() > MAX_SWAY_WINDOWS) desktop.windows.resize(MAX_SWAY_WINDOWS);
  return desktop;
}

}  // namespace nivora::platform::wayland
