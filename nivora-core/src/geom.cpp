#include "nivora/core/geom.h"

#include <algorithm>
#include <cmath>

#include "edge_cover.h"

namespace nivora {
namespace {

using detail::CoverTree;
using detail::Interval;

// A window's top edges hide behind windows whose top is up to this far below the edge.
constexpr float UNDERSIDE_COVER_SLACK = 4.0f;
// Edges shorter than this many logical pixels are dropped.
constexpr float MIN_EDGE_LENGTH = 12.0f;

// Removes [a, b) from every span it overlaps, keeping the order.
void subtract(std::vector<Interval>& spans, float a, float b) {
  std::size_t n = spans.size();
  for (std::size_t i = 0; i < n;) {
    const Interval s = spans[i];
    if (!(a < s.x1 && b > s.x0)) {
      ++i;
      continue;
    }
    spans.erase(spans.begin() + static_cast<std::ptrdiff_t>(i));
    --n;
    if (a > s.x0) {
      spans.insert(spans.begin() + static_cast<std::ptrdiff_t>(i), Interval{s.x0, a});
      ++i;
      ++n;
    }
    if (b < s.x1) {
      spans.insert(spans.begin() + static_cast<std::ptrdiff_t>(i), Interval{b, s.x1});
      ++i;
      ++n;
    }
  }
}

void keep_long_spans(const std::vector<Interval>& spans, std::uint64_t id, float y, float min_len,
                     std::vector<EdgeSpan>& out) {
  for (const Interval& s : spans)
    if (s.x1 - s.x0 >= min_len) out.push_back({id, s.x0, s.x1, y});
}

// One kind of edge (tops or bottoms) of every window, answered in order of height.
struct EdgeQuery {
  float y;
  std::uint32_t window;
};

// The windows' horizontal extents clipped to the layer, and whether each can hide
// anything: a window with no area or broken coordinates covers nothing.
struct Extents {
  std::vector<Interval> x;
  std::vector<bool> covers;
  std::vector<std::uint32_t> by_top;     // covering windows, by top
  std::vector<std::uint32_t> by_bottom;  // covering windows, by bottom
};

Extents extents_of(const Scene& scene) {
  Extents e;
  const std::size_t n = scene.windows.size();
  e.x.resize(n);
  e.covers.resize(n);
  for (std::size_t k = 0; k < n; ++k) {
    const SceneWindow& w = scene.windows[k];
    e.x[k] = {std::max(w.x, 0.0f), std::min(w.x + w.w, scene.width)};
    e.covers[k] = std::isfinite(w.y) && std::isfinite(w.h) && w.h > 0.0f && e.x[k].x0 < e.x[k].x1;
    if (e.covers[k]) e.by_top.push_back(static_cast<std::uint32_t>(k));
  }
  e.by_bottom = e.by_top;
  const auto& windows = scene.windows;
  std::sort(e.by_top.begin(), e.by_top.end(), [&](auto a, auto b) { return windows[a].y < windows[b].y; });
  std::sort(e.by_bottom.begin(), e.by_bottom.end(),
            [&](auto a, auto b) { return windows[a].y + windows[a].h < windows[b].y + windows[b].h; });
  return e;
}

// A visible piece of window `window`'s edge.
struct Piece {
  std::uint32_t window;
  Interval x;
};

// Sweeps the queries upwards in y; a window covers a query at y while
// top <= y + slack and y < bottom. Returns the visible pieces in window order,
// each window's left to right.
void visible_edges(const Scene& scene, const Extents& ext, CoverTree& tree, std::vector<EdgeQuery>& queries,
                   float slack, std::vector<Piece>& pieces, std::vector<Interval>& scratch) {
  const auto& windows = scene.windows;
  std::sort(queries.begin(), queries.end(), [](const EdgeQuery& a, const EdgeQuery& b) { return a.y < b.y; });
  std::size_t next_in = 0, next_out = 0;
  std::vector<bool> inside(windows.size(), false);
  pieces.clear();
  for (const EdgeQuery& q : queries) {
    while (next_in < ext.by_top.size() && windows[ext.by_top[next_in]].y <= q.y + slack) {
      const std::uint32_t k = ext.by_top[next_in++];
      tree.add(ext.x[k], k);
      inside[k] = true;
    }
    while (next_out < ext.by_bottom.size()) {
      const std::uint32_t k = ext.by_bottom[next_out];
      if (!(windows[k].y + windows[k].h <= q.y)) break;
      ++next_out;
      if (inside[k]) {
        tree.remove(ext.x[k], k);
        inside[k] = false;
      }
    }
    scratch.clear();
    tree.visible(ext.x[q.window], q.window, scratch);
    for (const Interval& x : scratch) pieces.push_back({q.window, x});
  }
  std::stable_sort(pieces.begin(), pieces.end(), [](const Piece& a, const Piece& b) { return a.window < b.window; });
}

// Takes the dock's cover off one window's pieces where `dock_covers`, and keeps the long ones.
template <typename DockCovers>
void emit_edges(const Scene& scene, const std::vector<Piece>& pieces, bool bottoms, float min_len,
                DockCovers dock_covers, std::vector<Interval>& spans, std::vector<EdgeSpan>& out) {
  const Rect& dock = scene.dock;
  for (std::size_t i = 0; i < pieces.size();) {
    const std::uint32_t j = pieces[i].window;
    spans.clear();
    for (; i < pieces.size() && pieces[i].window == j; ++i) spans.push_back(pieces[i].x);
    const SceneWindow& w = scene.windows[j];
    const float y = bottoms ? w.y + w.h : w.y;
    if (scene.dock_present && dock_covers(y)) subtract(spans, dock.x, dock.x + dock.w);
    keep_long_spans(spans, w.id, y, min_len, out);
  }
}

}  // namespace

bool same_rect(const Rect& a, const Rect& b) {
  return std::fabs(a.x - b.x) <= SAME_RECT_TOLERANCE && std::fabs(a.y - b.y) <= SAME_RECT_TOLERANCE &&
         std::fabs(a.w - b.w) <= SAME_RECT_TOLERANCE && std::fabs(a.h - b.h) <= SAME_RECT_TOLERANCE;
}

void compute_edges(Scene& scene) {
  scene.scale = sane_layer_scale(scene.scale);
  const float min_len = MIN_EDGE_LENGTH * scene.scale;
  const float width = scene.width;
  const float height = scene.height;
  const Rect& dock = scene.dock;
  scene.ledges.clear();
  scene.undersides.clear();
  const std::size_t n = scene.windows.size();

  const Extents ext = extents_of(scene);
  std::vector<float> xs{0.0f, width};
  for (std::size_t k = 0; k < n; ++k)
    if (ext.x[k].x0 < ext.x[k].x1) {
      xs.push_back(ext.x[k].x0);
      xs.push_back(ext.x[k].x1);
    }
  std::sort(xs.begin(), xs.end());
  xs.erase(std::unique(xs.begin(), xs.end()), xs.end());

  std::vector<EdgeQuery> tops, bottoms;
  for (std::size_t j = 0; j < n; ++j) {
    const SceneWindow& w = scene.windows[j];
    if (w.y > 0.0f && w.y < height) tops.push_back({w.y, static_cast<std::uint32_t>(j)});
    const float e = w.y + w.h;
    if (e > 0.0f && e < height - 1.0f) bottoms.push_back({e, static_cast<std::uint32_t>(j)});
  }

  // Kept between calls: a desktop scan every frame reuses their storage.
  thread_local CoverTree tree;
  thread_local std::vector<Piece> pieces;
  thread_local std::vector<Interval> spans;
  tree.reset(xs, n);
  visible_edges(scene, ext, tree, tops, 0.0f, pieces, spans);
  emit_edges(scene, pieces, false, min_len, [&](float t) { return dock.y <= t && t < dock.y + dock.h; }, spans,
             scene.ledges);

  if (scene.dock_present && dock.y > 0.0f && dock.w >= min_len && dock.y < height)
    scene.ledges.push_back({DOCK_ID, dock.x, dock.x + dock.w, dock.y});

  // A dock standing on the bottom edge interrupts the floor; one that lies wholly below
  // the drawing area (the layer stops at its top) leaves the whole floor in place.
  if (scene.dock_present && dock.y < height && dock.y + dock.h >= height - 1.0f) {
    spans.assign({Interval{0.0f, dock.x}, Interval{dock.x + dock.w, width}});
  } else {
    spans.assign(1, Interval{0.0f, width});
  }
  keep_long_spans(spans, FLOOR_ID, height, min_len, scene.ledges);

  tree.reset(xs, n);
  visible_edges(scene, ext, tree, bottoms, UNDERSIDE_COVER_SLACK, pieces, spans);
  emit_edges(scene, pieces, true, min_len,
             [&](float e) { return dock.y <= e + UNDERSIDE_COVER_SLACK && dock.y + dock.h > e; }, spans,
             scene.undersides);
}

void update_scene(Scene& scene, const std::vector<SceneWindow>& windows, bool dock_present,
                  const Rect& dock) {
  const bool dock_same = scene.dock_present == dock_present && (!dock_present || same_rect(scene.dock, dock));
  bool windows_same = scene.windows.size() == windows.size();
  for (std::size_t i = 0; windows_same && i < windows.size(); ++i)
    windows_same = scene.windows[i].id == windows[i].id && same_rect(scene.windows[i].rect(), windows[i].rect());
  if (windows_same && dock_same) return;

  // The new windows by id, so matching old to new stays n log n for thousands of windows.
  std::vector<std::uint32_t> by_id(windows.size());
  for (std::size_t i = 0; i < windows.size(); ++i) by_id[i] = static_cast<std::uint32_t>(i);
  std::stable_sort(by_id.begin(), by_id.end(), [&](auto a, auto b) { return windows[a].id < windows[b].id; });
  for (const SceneWindow& old : scene.windows) {
    const auto it = std::lower_bound(by_id.begin(), by_id.end(), old.id,
                                     [&](std::uint32_t i, std::uint64_t id) { return windows[i].id < id; });
    if (it == by_id.end() || windows[*it].id != old.id) {
      scene.changes.push_back({old.id, old.rect(), WINDOW_GONE, {}});
    } else if (!same_rect(old.rect(), windows[*it].rect())) {
      scene.changes.push_back({old.id, old.rect(), WINDOW_MOVED, windows[*it].rect()});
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
