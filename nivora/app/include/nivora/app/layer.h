// One layer per monitor: its window, scene, effect, frame and GPU surface, and
// the rules that turn a monitor into a layer.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>

#include "nivora/app/platform.h"
#include "nivora/core/effect.h"
#include "nivora/core/stepping.h"
#include "nivora/prefs/preferences.h"
#include "nivora/render/renderer.h"

namespace nivora::app {

// A bottom taskbar is the layer's floor when it reaches the monitor's bottom
// within this many pixels and spans at least this share of its width.
inline constexpr double FLOOR_BOTTOM_TOLERANCE = 1.0;
inline constexpr double FLOOR_MIN_WIDTH_SHARE = 0.9;
inline constexpr float MIN_SCENE_SCALE = 0.5f;

struct Layer {
  // Declared first so it is destroyed last, after the surface that presents to it.
  std::unique_ptr<LayerWindow> window;
  std::optional<render::LayerRenderer> renderer;
  MonitorInfo monitor;  // the taskbar copy is kept up to date by the monitor check
  bool floor_on_taskbar = false;
  std::uint32_t floor_height = 0;  // the scene's height in pixels
  Scene scene;
  FrameOutput output;
  std::unique_ptr<Effect> effect;
  StepClock steps;
  bool fullscreen = false;  // a window covers the monitor
  bool cleared = false;     // drawn empty since it was last stepped
};

// round(v) clamped to 0 .. 4 294 967 295; NaN gives 0.
std::uint32_t whole_pixels(double v);

struct Floor {
  bool on_taskbar = false;
  std::uint32_t height = 0;  // scene height in pixels
};

// Where the layer's drawing area ends: at the top of a full-width bottom
// taskbar, otherwise at the monitor's bottom.
Floor floor_of(const MonitorInfo& monitor);

// The scene's window corner radius: the custom radius or the corner preset
// (the platform's radius for automatic), times the monitor's scale.
float scene_corner_radius(const Preferences& prefs, double system_radius, double monitor_scale);

// A desktop rectangle in the pixels of the monitor's layer: from the monitor's
// origin, times its pixel factor, not clipped. A point is an empty rectangle.
Rect to_layer_pixels(const MonitorInfo& monitor, const RectF64& desktop);

// The taskbar in layer pixels.
Rect dock_rect(const MonitorInfo& monitor);

// The new scene of a layer: size, scale and corner radius, the edges, and the
// taskbar as its dock unless the taskbar is the floor.
Scene initial_scene(const MonitorInfo& monitor, const Floor& floor, float corner_radius);

// Whether a fresh monitor list still matches the one the layers were built from
// (count, names, rectangles within half a pixel, exact scales and the same floor
// rule); taskbars alone are not compared.
bool same_monitors(std::span<const MonitorInfo> fresh, std::span<const MonitorInfo> built);

// Whether two taskbars differ (presence, then the exact rectangle).
bool taskbar_differs(const MonitorInfo& a, const MonitorInfo& b);

}  // namespace nivora::app
