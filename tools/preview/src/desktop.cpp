#include "desktop.h"

#include <algorithm>
#include <cmath>

#include "nivora/app/layer.h"
#include "nivora/core/cursor.h"
#include "nivora/core/geom.h"

namespace nivora::preview {
namespace {

constexpr float DRAG_SECONDS = 0.8f;
constexpr float TASKBAR_HEIGHT = 48.0f;  // logical pixels, as on Windows 11

struct Rgb {
  float r, g, b;
};

Rgb mix(Rgb a, Rgb b, float t) {
  return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}

std::uint8_t to_byte(float v) {
  return static_cast<std::uint8_t>(std::clamp(v, 0.0f, 1.0f) * 255.0f + 0.5f);
}

class Canvas {
public:
  explicit Canvas(Picture& picture) : p_(picture) {}

  Rgb get(std::uint32_t x, std::uint32_t y) const {
    const std::size_t i = (std::size_t{y} * p_.width + x) * 3;
    return {p_.rgb[i] / 255.0f, p_.rgb[i + 1] / 255.0f, p_.rgb[i + 2] / 255.0f};
  }
  void set(std::uint32_t x, std::uint32_t y, Rgb c) {
    const std::size_t i = (std::size_t{y} * p_.width + x) * 3;
    p_.rgb[i] = to_byte(c.r);
    p_.rgb[i + 1] = to_byte(c.g);
    p_.rgb[i + 2] = to_byte(c.b);
  }
  // Fills a rounded rectangle with a one-pixel soft edge.
  void fill(const Rect& r, float radius, Rgb colour, float opacity = 1.0f) {
    const auto x0 = static_cast<std::uint32_t>(std::clamp(std::floor(r.x), 0.0f, float(p_.width)));
    const auto x1 = static_cast<std::uint32_t>(std::clamp(std::ceil(r.x + r.w), 0.0f, float(p_.width)));
    const auto y0 = static_cast<std::uint32_t>(std::clamp(std::floor(r.y), 0.0f, float(p_.height)));
    const auto y1 = static_cast<std::uint32_t>(std::clamp(std::ceil(r.y + r.h), 0.0f, float(p_.height)));
    for (std::uint32_t y = y0; y < y1; ++y) {
      for (std::uint32_t x = x0; x < x1; ++x) {
        const Vec2 centre{static_cast<float>(x) + 0.5f, static_cast<float>(y) + 0.5f};
        const float d = rounded_rect_distance(centre, r, radius);
        const float cover = std::clamp(0.5f - d, 0.0f, 1.0f) * opacity;
        if (cover > 0.0f) set(x, y, mix(get(x, y), colour, cover));
      }
    }
  }

private:
  Picture& p_;
};

}  // namespace

bool parse_taskbar_layout(std::string_view text, TaskbarLayout& layout) {
  for (const TaskbarLayout candidate : {TaskbarLayout::bottom, TaskbarLayout::top, TaskbarLayout::none}) {
    if (text != taskbar_layout_name(candidate)) continue;
    layout = candidate;
    return true;
  }
  return false;
}

std::string_view taskbar_layout_name(TaskbarLayout layout) {
  switch (layout) {
    case TaskbarLayout::bottom: return "bottom";
    case TaskbarLayout::top: return "top";
    case TaskbarLayout::none: return "none";
  }
  return "bottom";
}

ScriptedDesktop::ScriptedDesktop(std::uint32_t width, std::uint32_t height, float scale,
                                 float total_seconds, TaskbarLayout layout)
    : width_(static_cast<float>(width)),
      height_(static_cast<float>(height)),
      scale_(scale),
      drag_start_(total_seconds * 0.5f),
      layout_(layout) {}

std::vector<SceneWindow> ScriptedDesktop::windows_at(double t) const {
  const float w = width_;
  const float h = height_;
  // The middle window is dragged right and up once, half-way through the run.
  const float drag = std::clamp((static_cast<float>(t) - drag_start_) / DRAG_SECONDS, 0.0f, 1.0f);
  // Below a taskbar along the top, as the work area keeps them.
  const float y0 = layout_ == TaskbarLayout::top ? dock().h : 0.0f;
  return {
      {0.52f * w, y0 + 0.30f * h, 0.34f * w, 0.34f * h, 101},
      {(0.10f + 0.10f * drag) * w, y0 + (0.24f - 0.06f * drag) * h, 0.34f * w, 0.40f * h, 102},
      {0.30f * w, y0 + 0.10f * h, 0.40f * w, 0.28f * h, 103},
  };
}

Rect ScriptedDesktop::dock() const {
  const float dock_height = TASKBAR_HEIGHT * scale_;
  const float top = layout_ == TaskbarLayout::top ? 0.0f : height_ - dock_height;
  return {0.0f, top, width_, dock_height};
}

app::MonitorInfo ScriptedDesktop::monitor() const {
  app::MonitorInfo m;
  m.name = "preview";
  m.rect = {0.0, 0.0, width_, height_};
  m.pixel_factor = 1.0;  // the rectangles are already physical pixels
  m.scale = scale_;
  m.taskbar_present = taskbar_present();
  const Rect bar = dock();
  m.taskbar = {bar.x, bar.y, bar.w, bar.h};
  return m;
}

Scene ScriptedDesktop::initial_scene() const {
  const app::MonitorInfo m = monitor();
  return app::initial_scene(m, app::floor_of(m), corner_radius());
}

Vec2 ScriptedDesktop::cursor_at(double t) const {
  const auto angle = static_cast<float>(t * 0.9);
  const float radius = 0.2f * std::min(width_, height_);
  return {0.5f * width_ + radius * std::cos(angle), 0.45f * height_ + radius * std::sin(angle)};
}

void ScriptedDesktop::update(Scene& scene, double t) const {
  // As the desktop scan does: the taskbar is passed even when it is the floor, where
  // it lies just below the scene and leaves the whole floor in place.
  update_scene(scene, windows_at(t), taskbar_present(), taskbar_present() ? app::dock_rect(monitor()) : Rect{});
  scene.corner_radius = corner_radius();
  // The preview runs one frame per step; the cursor is fed as the frame tick does.
  update_scene_cursor(scene, cursor_at(t), 1.0f / 30.0f);
}

Picture ScriptedDesktop::paint(double t) const {
  Picture picture;
  picture.width = static_cast<std::uint32_t>(width_);
  picture.height = static_cast<std::uint32_t>(height_);
  picture.rgb.resize(std::size_t{picture.width} * picture.height * 3);
  Canvas canvas(picture);

  // Wallpaper: an evening sky over two rows of hills.
  const Rgb sky_top{0.16f, 0.22f, 0.42f};
  const Rgb sky_low{0.55f, 0.62f, 0.78f};
  const Rgb far_hills{0.25f, 0.35f, 0.45f};
  const Rgb near_hills{0.14f, 0.24f, 0.28f};
  for (std::uint32_t y = 0; y < picture.height; ++y) {
    for (std::uint32_t x = 0; x < picture.width; ++x) {
      const float u = static_cast<float>(x) / width_;
      const float v = static_cast<float>(y) / height_;
      Rgb c = mix(sky_top, sky_low, v);
      if (v > 0.62f + 0.06f * std::sin(u * 7.0f)) c = far_hills;
      if (v > 0.74f + 0.05f * std::sin(u * 11.0f + 1.3f)) c = near_hills;
      canvas.set(x, y, c);
    }
  }

  const float radius = corner_radius();
  const float title = 30.0f * scale_;
  const auto windows = windows_at(t);
  for (auto it = windows.rbegin(); it != windows.rend(); ++it) {
    const Rect r = it->rect();
    canvas.fill({r.x - scale_, r.y - scale_, r.w + 2 * scale_, r.h + 2 * scale_}, radius + scale_,
                {0.05f, 0.05f, 0.08f}, 0.35f);
    canvas.fill(r, radius, {0.95f, 0.95f, 0.96f});
    canvas.fill({r.x, r.y, r.w, std::min(title, r.h)}, radius, {0.84f, 0.86f, 0.90f});
    canvas.fill({r.x, r.y + title - scale_, r.w, scale_}, 0.0f, {0.78f, 0.80f, 0.84f});
    for (int line = 0; line < 4; ++line) {  // a few lines of "text"
      const float y = r.y + title + (14.0f + 14.0f * static_cast<float>(line)) * scale_;
      if (y + 4.0f * scale_ > r.y + r.h) break;
      canvas.fill({r.x + 14.0f * scale_, y, r.w * (0.7f - 0.12f * static_cast<float>(line)), 5.0f * scale_},
                  2.0f * scale_, {0.72f, 0.74f, 0.78f});
    }
  }
  if (taskbar_present()) canvas.fill(dock(), 0.0f, {0.10f, 0.11f, 0.14f}, 0.92f);
  return picture;
}

Picture composite(const Picture& desktop, const std::vector<std::uint8_t>& layer_rgba) {
  Picture out = desktop;
  const std::size_t pixels = std::size_t{desktop.width} * desktop.height;
  for (std::size_t i = 0; i < pixels && i * 4 + 3 < layer_rgba.size(); ++i) {
    const int alpha = layer_rgba[i * 4 + 3];
    for (int c = 0; c < 3; ++c) {
      // Premultiplied "over": layer + desktop × (1 − alpha).
      const int under = desktop.rgb[i * 3 + static_cast<std::size_t>(c)];
      const int value = layer_rgba[i * 4 + static_cast<std::size_t>(c)] + (under * (255 - alpha) + 127) / 255;
      out.rgb[i * 3 + static_cast<std::size_t>(c)] = static_cast<std::uint8_t>(std::min(value, 255));
    }
  }
  return out;
}

}  // namespace nivora::preview
