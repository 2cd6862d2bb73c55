/*
 * Finds the desktop's windows for the Wayland platform. open_desktop_windows picks sway's IPC when
 * SWAYSOCK names an absolute socket path, and otherwise returns null with a reason. SwayWindows
 * keeps one SwayIpc connection and asks sway for its whole tree on every query. It reads windows
 * and each output's shown workspace from the parsed tree. A failed read gives an empty list or no
 * origin, plus a warning.
 */
#include "nivora/platform/wayland/desktop_windows.h"

#include <cmath>
#include <cstdlib>

#include "nivora/log.h"
#include "nivora/platform/wayland/sway_tree.h"
#include "sway_ipc.h"

namespace nivora::platform::wayland {
namespace {

constexpr const char* LOG_TARGET = "nivora_app::platform";
// An output of the tree is the one a layer is on when their corners agree this closely.
constexpr double SAME_CORNER = 0.5;

// sway and i3: the tree gives the windows and each output's shown workspace; the
// pointer is not in it.
class SwayWindows final : public DesktopWindows {
public:
  explicit SwayWindows(std::filesystem::path socket) : ipc_(std::move(socket)) {}

  const char* name() const override { return "sway"; }

  std::vector<app::DesktopWindow> windows() override {
    Result<SwayDesktop> desktop = read_tree();
    return desktop.ok() ? std::move(desktop.value().windows) : std::vector<app::DesktopWindow>{};
  }

  std::optional<app::PointF64> cursor() override { return std::nullopt; }

  std::optional<app::PointF64> usable_origin(const app::RectF64& output) override {
    Result<SwayDesktop> desktop = read_tree();
    if (!desktop.ok()) return std::nullopt;
    // Outputs are matched by top-left corner only. For example, a layer at (1920, 0) matches a
    // tree output at (1920.4, 0) but not one at (1921, 0). Outputs without a shown workspace rect
    // are skipped.
    for (const SwayOutput& known : desktop.value().outputs) {
      if (!known.has_workspace || std::abs(known.rect.x - output.x) > SAME_CORNER ||
          std::abs(known.rect.y - output.y) > SAME_CORNER)
        continue;
      return app::PointF64{known.workspace.x, known.workspace.y};
    }
    return std::nullopt;
  }

private:
  Result<SwayDesktop> read_tree() {
    Result<std::string> answer = ipc_.request(SWAY_GET_TREE);
    // An IPC failure is carried into the same Result as a parse failure, so both kinds reach the
    // one warning below.
    Result<SwayDesktop> desktop = answer.ok() ? parse_sway_tree(answer.value()) : answer.failure();
    if (!desktop.ok()) {
      log::warn_unless_repeated("wayland-sway-tree", LOG_TARGET, "janelas do sway: {}", desktop.error());
    }
    return desktop;
  }

  SwayIpc ipc_;
};

std::optional<std::filesystem::path> socket_named(const char* variable) {
  const char* value = std::getenv(variable);
  // An unset variable or a relative path gives no socket, so the caller ends up with no desktop
  // windows.
  if (value == nullptr || *value != '/') return std::nullopt;
  return std::filesystem::path(value);
}

}  // namespace

std::unique_ptr<DesktopWindows> open_desktop_windows(std::string& why_none) {
  if (auto socket = socket_named("SWAYSOCK")) return std::make_unique<SwayWindows>(std::move(*socket));
  why_none = "o compositor não diz onde estão as janelas (sem SWAYSOCK)";
  return nullptr;
}

}  // namespace nivora::platform::wayland
