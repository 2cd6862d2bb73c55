#include "scripted_desktop.h"

#include <algorithm>
#include <cmath>

#include "nivora/core/rng.h"

namespace nivora::tools {
namespace {

// Smooth 0 → 1 over [a, b].
double ramp(double t, double a, double b) {
  const double u = std::clamp((t - a) / (b - a), 0.0, 1.0);
  return u * u * (3.0 - 2.0 * u);
}

}  // namespace

ScriptedDesktop::ScriptedDesktop(float width, float height, float scale, int window_count, bool dock)
    : width_(width), height_(height), scale_(scale), dock_(dock) {
  std::uint64_t rng = 0x5EED;
  const float taskbar = dock ? 48.0f * scale : 0.0f;
  for (int i = 0; i < window_count; ++i) {
    const float w = std::min(width * 0.6f, (260.0f + 420.0f * next_f32(rng)) * scale);
    const float h = std::min((height - taskbar) * 0.6f, (180.0f + 300.0f * next_f32(rng)) * scale);
    const float x = next_f32(rng) * (width - w);
    const float y = 40.0f * scale + next_f32(rng) * (height - taskbar - h - 80.0f * scale);
    base_.push_back({std::round(x), std::round(y), std::round(w), std::round(h), std::uint64_t(0x1000 + i)});
  }
}

DesktopSnapshot ScriptedDesktop::at(double t_in) const {
  const double t = std::fmod(t_in, period());
  DesktopSnapshot snap;
  snap.dock_present = dock_;
  if (dock_) snap.dock = {0.0f, height_ - 48.0f * scale_, width_, 48.0f * scale_};
  snap.windows = base_;

  if (snap.windows.size() >= 1) {
    // Window 0 is dragged fast across the layer between 6 s and 7.5 s and back at 15 s.
    SceneWindow& w = snap.windows[0];
    const double there = ramp(t, 6.0, 7.5) - ramp(t, 15.0, 16.0);
    w.x = std::round(static_cast<float>(base_[0].x + there * (width_ - base_[0].w - 2.0 * base_[0].x)));
  }
  if (snap.windows.size() >= 2) {
    // Window 1 creeps down slowly (snow should stay on it).
    SceneWindow& w = snap.windows[1];
    w.y = std::round(static_cast<float>(base_[1].y + 40.0 * scale_ * std::sin(t * 2.0 * 3.14159265 / period())));
  }
  if (snap.windows.size() >= 3 && t >= 10.0 && t < 18.0) {
    // Window 2 is closed for eight seconds.
    snap.windows.erase(snap.windows.begin() + 2);
  }

  // Cursor: sweeps a figure of eight for 4 s, rests 4 s, sweeps again, then leaves.
  if (t < 20.0) {
    Vec2 p;
    if (t >= 4.0 && t < 8.0) {
      p = {width_ * 0.2f, height_ * 0.25f};
    } else {
      const double a = t * 1.3;
      p = {static_cast<float>(width_ * (0.5 + 0.35 * std::sin(a))),
           static_cast<float>(height_ * (0.45 + 0.3 * std::sin(2.0 * a)))};
    }
    snap.cursor = p;
  }
  return snap;
}

}  // namespace nivora::tools
