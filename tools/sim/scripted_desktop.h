// A repeatable desktop for headless runs: windows that sit, a window dragged
// fast across the layer, one that closes and reopens, a slow-moving one, a dock
// along the bottom and a cursor that sweeps, then rests (wiping frost), then leaves.
#pragma once

#include <optional>
#include <vector>

#include "nivora/core/scene.h"

namespace nivora::tools {

struct DesktopSnapshot {
  std::vector<SceneWindow> windows;  // front to back
  bool dock_present = false;
  Rect dock;
  std::optional<Vec2> cursor;
};

class ScriptedDesktop {
public:
  // `window_count` windows (at least 4 for every scripted event) on a width × height layer.
  ScriptedDesktop(float width, float height, float scale, int window_count, bool dock = true);

  // The desktop at time t seconds; the script repeats every `period()` seconds.
  DesktopSnapshot at(double t) const;
  static constexpr double period() { return 24.0; }

private:
  float width_;
  float height_;
  float scale_;
  bool dock_;
  std::vector<SceneWindow> base_;
};

}  // namespace nivora::tools
