// The scripted desktop the preview plays against: a wallpaper, a few windows
// (one of them dragged across the screen half-way through), a taskbar and a cursor.
// The layer's scene is built from it by the application's own rules, so the floor
// lies where the program puts it: at the top of a bottom taskbar.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "nivora/app/platform.h"
#include "nivora/core/scene.h"

namespace nivora::preview {

// Where the scripted taskbar sits.
enum class TaskbarLayout { bottom, top, none };

// "bottom", "top" or "none"; false for anything else.
bool parse_taskbar_layout(std::string_view text, TaskbarLayout& layout);
std::string_view taskbar_layout_name(TaskbarLayout layout);

// RGB8 picture of the desktop, rows from the top.
struct Picture {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> rgb;
};

class ScriptedDesktop {
public:
  // A monitor of width × height physical pixels at `scale` (2 for a 2× screen).
  ScriptedDesktop(std::uint32_t width, std::uint32_t height, float scale, float total_seconds,
                  TaskbarLayout layout = TaskbarLayout::bottom);

  // Windows front to back at time t.
  std::vector<SceneWindow> windows_at(double t) const;
  // The taskbar in layer pixels; meaningful when `taskbar_present`.
  Rect dock() const;
  bool taskbar_present() const { return layout_ != TaskbarLayout::none; }
  float corner_radius() const { return 8.0f * scale_; }
  Vec2 cursor_at(double t) const;

  // The monitor as the platform reports it to the application.
  app::MonitorInfo monitor() const;
  // The layer's first scene, as the application builds it for this monitor.
  Scene initial_scene() const;

  // Brings the scene to time t: window scan, taskbar and cursor, as the frame tick does.
  void update(Scene& scene, double t) const;

  // The desktop as the user sees it under the layer.
  Picture paint(double t) const;

private:
  float width_;
  float height_;
  float scale_;
  float drag_start_;
  TaskbarLayout layout_;
};

// The premultiplied layer over the opaque desktop.
Picture composite(const Picture& desktop, const std::vector<std::uint8_t>& layer_rgba);

}  // namespace nivora::preview
