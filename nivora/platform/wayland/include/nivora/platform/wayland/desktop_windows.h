// Where the Wayland program learns what a client is not told: other programs' windows,
// the pointer, and where on its output the compositor put each layer. Wayland gives a
// client none of these, so each comes from a compositor's own interface where one
// exists, behind this one source; elsewhere the scene runs on the floor and the
// screen's edges alone.
//
// What each source provides:
//
// | source            | found through        | windows | pointer | layer origin |
// |-------------------|----------------------|---------|---------|--------------|
// | sway IPC          | SWAYSOCK             | yes     | no      | yes          |
// | none of the above |                      | no      | no      | no           |
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "nivora/app/platform.h"

namespace nivora::platform::wayland {

class DesktopWindows {
public:
  virtual ~DesktopWindows() = default;
  // "sway", for the log.
  virtual const char* name() const = 0;
  // Visible windows of other programs, front to back, in the compositor's global
  // coordinates (the outputs' logical pixels).
  virtual std::vector<app::DesktopWindow> windows() = 0;
  virtual std::optional<app::PointF64> cursor() = 0;
  // The top-left corner of the area the compositor leaves the layers on the output at
  // (x, y) (its panels' space taken away), in global coordinates; none when unknown.
  virtual std::optional<app::PointF64> usable_origin(const app::RectF64& output) = 0;
};

// The first source this session offers, in the table's order; none (with the reason in
// `why_none`) when it offers none.
std::unique_ptr<DesktopWindows> open_desktop_windows(std::string& why_none);

}  // namespace nivora::platform::wayland
