// The desktop as one layer sees it: windows, the surfaces snow can rest on,
// recent window changes, the cursor and the layer's size and scale.
#pragma once

#include <cstdint>
#include <vector>

#include "nivora/core/types.h"

namespace nivora {

// Owner ids of the two surfaces that are not windows.
inline constexpr std::uint64_t DOCK_ID = ~std::uint64_t{0};       // -1 as signed
inline constexpr std::uint64_t FLOOR_ID = ~std::uint64_t{0} - 1;  // -2 as signed

struct SceneWindow {
  float x = 0.0f;
  float y = 0.0f;
  float w = 0.0f;
  float h = 0.0f;
  std::uint64_t id = 0;  // the window handle value

  Rect rect() const { return {x, y, w, h}; }
};

// A visible horizontal edge segment owned by a window, the dock or the floor; x0 < x1.
struct EdgeSpan {
  std::uint64_t id = 0;
  float x0 = 0.0f;
  float x1 = 0.0f;
  float y = 0.0f;
};

enum WindowChangeKind : std::uint32_t {
  WINDOW_GONE = 0,
  WINDOW_MOVED = 1,  // moved or resized
};

struct WindowChange {
  std::uint64_t id = 0;
  Rect old_rect;
  std::uint32_t kind = WINDOW_GONE;
  Rect new_rect;  // meaningful for WINDOW_MOVED
};

struct Scene {
  std::vector<SceneWindow> windows;  // front to back: index 0 is the frontmost
  std::vector<EdgeSpan> ledges;      // window tops, the dock's top, the floor
  std::vector<EdgeSpan> undersides;  // window bottoms, where icicles hang
  std::vector<WindowChange> changes; // since the last step; emptied after each step
  float width = 0.0f;
  float height = 0.0f;
  Vec2 cursor_velocity;  // smoothed, pixels per second
  double time = 0.0;     // effect time, grows by exactly 1/30 per step
  bool dock_present = false;
  Rect dock;
  bool cursor_present = false;
  Vec2 cursor;
  bool previous_cursor_present = false;
  Vec2 previous_cursor;
  float scale = 1.0f;          // held to MIN_LAYER_SCALE..MAX_LAYER_SCALE by compute_edges
  float corner_radius = 0.0f;  // pixels
  float motion = 0.0f;         // seconds left of "a window is moving"
  bool changed = false;        // windows, dock or geometry replaced since the last step
};

// The layer scale the effects work with. Display settings come from outside
// (Xft.dpi, monitor DPI) and may be anything; sizes and grid indices are derived
// from the scale, so it is held to this range and a non-finite one counts as 1.
inline constexpr float MIN_LAYER_SCALE = 0.5f;
inline constexpr float MAX_LAYER_SCALE = 8.0f;
inline float sane_layer_scale(float requested) {
  if (!(requested >= MIN_LAYER_SCALE)) return requested <= MAX_LAYER_SCALE ? MIN_LAYER_SCALE : 1.0f;
  return requested > MAX_LAYER_SCALE ? MAX_LAYER_SCALE : requested;
}

// Motion timer set whenever a window moved, in seconds.
inline constexpr float MOTION_SECONDS = 0.6f;

}  // namespace nivora
