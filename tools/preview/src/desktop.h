// The scripted desktop the preview plays against: a wallpaper, a few windows
// (one of them dragged across the screen half-way through), a dock and a cursor.
#pragma once

#include <cstdint>
#include <vector>

#include "nivora/core/scene.h"

namespace nivora::preview {

// RGB8 picture of the desktop, rows from the top.
struct Picture {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> rgb;
};

class ScriptedDesktop {
public:
  ScriptedDesktop(std::uint32_t width, std::uint32_t height, float scale, float total_seconds);

  // Windows front to back at time t.
  std::vector<SceneWindow> windows_at(double t) const;
  Rect dock() const;
  float corner_radius() const { return 8.0f * scale_; }
  Vec2 cursor_at(double t) const;

  // Brings the scene to time t: window scan, dock and cursor.
  void update(Scene& scene, double t) const;

  // The desktop as the user sees it under the layer.
  Picture paint(double t) const;

private:
  float width_;
  float height_;
  float scale_;
  float drag_start_;
};

// The premultiplied layer over the opaque desktop.
Picture composite(const Picture& desktop, const std::vector<std::uint8_t>& layer_rgba);

}  // namespace nivora::preview
