#include "nivora/core/geom.h"

#include <algorithm>
#include <cmath>

namespace nivora {
namespace {

struct Span {
  float x0;
  float x1;
};

// Removes [a, b) from every span it overlaps, keeping the order.
void subtract(std::vector<Span>& spans, float a, float b) {
  std::size_t n = spans.size();
  for (std::size_t i = 0; i < n;) {
    const Span s = spans[i];
    if (!(a < s.x1 && b > s.x0)) {
      ++i;
      continue;
    }
    spans.erase(spans.begin() + static_cast<std::ptrdiff_t>(i));
    --n;
    if (a > s.x0) {
      spans.insert(spans.begin() + static_cast<std::ptrdiff_t>(i), Span{s.x0, a});
      ++i;
      ++n;
    }
    if (b < s.x1) {
      spans.insert(spans.begin() + static_cast<std::ptrdiff_t>(i), Span{b, s.x1});
      ++i;
      ++n;
    }
  }
}

void keep_long_spans(const std::vector<Span>& spans, std::uint64_t id, float y, float min_len,
                     std::vector<EdgeSpan>& out) {
  for (const Span& s : spans)
    if (s.x1 - s.x0 >= min_len) out.push_back({id, s.x0, s.x1, y});
}

}  // namespace

bool same_rect(const Rect& a, const Rect& b) {
  return std::fabs(a.x - b.x) <= SAME_RECT_TOLERANCE && std::fabs(a.y - b.y) <= SAME_RECT_TOLERANCE &&
         std::fabs(a.w - b.w) <= SAME_RECT_TOLERANCE && std::fabs(a.h - b.h) <= SAME_RECT_TOLERANCE;
}

void compute_edges(Scene& scene) {
  const float min_len = 12.0f * scene.scale;
  const float width = scene.width;
  const float height = scene.height;
  const Rect& dock = scene.dock;
  scene.ledges.clear();
  scene.undersides.clear();
  std::vector<Span> spans;

  for (std::size_t j = 0; j < scene.windows.size(); ++j) {
    const SceneWindow& w = scene.windows[j];
    const float t = w.y;
    if (!(t > 0.0f && t < height)) continue;
    spans.assign(1, Span{std::max(w.x, 0.0f), std::min(w.x + w.w, width)});
    for (std::size_t k = 0; k < j; ++k) {
      const SceneWindow& f = scene.windows[k];
      if (f.y <= t && t < f.y + f.h) subtract(spans, f.x, f.x + f.w);
    }
    if (scene.dock_present && dock.y <= t && t < dock.y + dock.h) subtract(spans, dock.x, dock.x + dock.w);
    keep_long_spans(spans, w.id, t, min_len, scene.ledges);
  }

  if (scene.dock_present && dock.y > 0.0f && dock.w >= min_len && dock.y < height)
    scene.ledges.push_back({DOCK_ID, dock.x, dock.x + dock.w, dock.y});

  // A dock standing on the bottom edge interrupts the floor; one that lies wholly below
  // the drawing area (the layer stops at its top) leaves the whole floor in place.
  if (scene.dock_present && dock.y < height && dock.y + dock.h >= height - 1.0f) {
    spans.assign({Span{0.0f, dock.x}, Span{dock.x + dock.w, width}});
  } else {
    spans.assign(1, Span{0.0f, width});
  }
  keep_long_spans(spans, FLOOR_ID, height, min_len, scene.ledges);

  for (std::size_t j = 0; j < scene.windows.size(); ++j) {
    const SceneWindow& w = scene.windows[j];
    const float e = w.y + w.h;
    if (!(e > 0.0f && e < height - 1.0f)) continue;
    spans.assign(1, Span{std::max(w.x, 0.0f), std::min(w.x + w.w, width)});
    for (std::size_t k = 0; k < j; ++k) {
      const SceneWindow& f = scene.windows[k];
      // A window whose top is up to 4 px below the edge still covers it.
      if (e + 4.0f >= f.y && e < f.y + f.h) subtract(spans, f.x, f.x + f.w);
    }
    if (scene.dock_present && dock.y <= e + 4.0f && dock.y + dock.h > e) subtract(spans, dock.x, dock.x + dock.w);
    keep_long_spans(spans, w.id, e, min_len, scene.undersides);
  }
}

void update_scene(Scene& scene, const std::vector<SceneWindow>& windows, bool dock_present,
                  const Rect& dock) {
  const bool dock_same = scene.dock_present == dock_present && (!dock_present || same_rect(scene.dock, dock));
  bool windows_same = scene.windows.size() == windows.size();
  for (std::size_t i = 0; windows_same && i < windows.size(); ++i)
    windows_same = scene.windows[i].id == windows[i].id && same_rect(scene.windows[i].rect(), windows[i].rect());
  if (windows_same && dock_same) return;

  for (const SceneWindow& old : scene.windows) {
    const auto it = std::find_if(windows.begin(), windows.end(),
                                 [&](const SceneWindow& w) { return w.id == old.id; });
    if (it == windows.end()) {
      scene.changes.push_back({old.id, old.rect(), WINDOW_GONE, {}});
    } else if (!same_rect(old.rect(), it->rect())) {
      scene.changes.push_back({old.id, old.rect(), WINDOW_MOVED, it->rect()});
      scene.motion = MOTION_SECONDS;
    }
  }
  scene.windows = windows;
  scene.dock_present = dock_present;
  scene.dock = dock;
  compute_edges(scene);
  scene.changed = true;
}

float rounded_rect_distance(Vec2 p, const Rect& rect, float radius) {
  const float rho = std::max(0.0f, std::min({radius, rect.w * 0.5f, rect.h * 0.5f}));
  const float cx = rect.x + rect.w * 0.5f;
  const float cy = rect.y + rect.h * 0.5f;
  const float qx = std::fabs(p.x - cx) - (rect.w * 0.5f - rho);
  const float qy = std::fabs(p.y - cy) - (rect.h * 0.5f - rho);
  const float ox = std::max(qx, 0.0f);
  const float oy = std::max(qy, 0.0f);
  return std::sqrt(ox * ox + oy * oy) + std::min(std::max(qx, qy), 0.0f) - rho;
}

float surface_y(const Rect& owner, float corner_radius, float x) {
  const float rho = std::max(0.0f, std::min({corner_radius, owner.w * 0.5f, owner.h * 0.5f}));
  float o = 0.0f;
  if (x < owner.x + rho) {
    o = owner.x + rho - x;
  } else if (x > owner.x + owner.w - rho) {
    o = x - (owner.x + owner.w - rho);
  }
  if (!(o > 0.0f)) return owner.y;
  const float m = std::min(o, rho);
  return owner.y + rho - std::sqrt(std::max(rho * rho - m * m, 0.0f));
}

}  // namespace nivora
