// The straightforward edge computation: every window's edges tested against
// every window in front of it. Quadratic in the number of windows, so kept only
// as the oracle the scene tests compare compute_edges with and as the "before"
// figure of the edge benchmark.
#pragma once

#include <algorithm>
#include <vector>

#include "nivora/core/scene.h"

namespace nivora::reference {

struct Piece {
  float x0;
  float x1;
};

inline void subtract_piece(std::vector<Piece>& spans, float a, float b) {
  std::size_t n = spans.size();
  for (std::size_t i = 0; i < n;) {
    const Piece s = spans[i];
    if (!(a < s.x1 && b > s.x0)) {
      ++i;
      continue;
    }
    spans.erase(spans.begin() + static_cast<std::ptrdiff_t>(i));
    --n;
    if (a > s.x0) {
      spans.insert(spans.begin() + static_cast<std::ptrdiff_t>(i), Piece{s.x0, a});
      ++i;
      ++n;
    }
    if (b < s.x1) {
      spans.insert(spans.begin() + static_cast<std::ptrdiff_t>(i), Piece{b, s.x1});
      ++i;
      ++n;
    }
  }
}

inline void keep_long(const std::vector<Piece>& spans, std::uint64_t id, float y, float min_len,
                      std::vector<EdgeSpan>& out) {
  for (const Piece& s : spans)
    if (s.x1 - s.x0 >= min_len) out.push_back({id, s.x0, s.x1, y});
}

// Fills scene.ledges and scene.undersides the quadratic way.
inline void quadratic_edges(Scene& scene) {
  const float min_len = 12.0f * scene.scale;
  const Rect& dock = scene.dock;
  scene.ledges.clear();
  scene.undersides.clear();
  std::vector<Piece> spans;
  for (std::size_t j = 0; j < scene.windows.size(); ++j) {
    const SceneWindow& w = scene.windows[j];
    const float t = w.y;
    if (!(t > 0.0f && t < scene.height)) continue;
    spans.assign(1, Piece{std::max(w.x, 0.0f), std::min(w.x + w.w, scene.width)});
    for (std::size_t k = 0; k < j; ++k) {
      const SceneWindow& f = scene.windows[k];
      if (f.y <= t && t < f.y + f.h) subtract_piece(spans, f.x, f.x + f.w);
    }
    if (scene.dock_present && dock.y <= t && t < dock.y + dock.h) subtract_piece(spans, dock.x, dock.x + dock.w);
    keep_long(spans, w.id, t, min_len, scene.ledges);
  }
  if (scene.dock_present && dock.y > 0.0f && dock.w >= min_len && dock.y < scene.height)
    scene.ledges.push_back({DOCK_ID, dock.x, dock.x + dock.w, dock.y});
  if (scene.dock_present && dock.y < scene.height && dock.y + dock.h >= scene.height - 1.0f) {
    spans.assign({Piece{0.0f, dock.x}, Piece{dock.x + dock.w, scene.width}});
  } else {
    spans.assign(1, Piece{0.0f, scene.width});
  }
  keep_long(spans, FLOOR_ID, scene.height, min_len, scene.ledges);
  for (std::size_t j = 0; j < scene.windows.size(); ++j) {
    const SceneWindow& w = scene.windows[j];
    const float e = w.y + w.h;
    if (!(e > 0.0f && e < scene.height - 1.0f)) continue;
    spans.assign(1, Piece{std::max(w.x, 0.0f), std::min(w.x + w.w, scene.width)});
    for (std::size_t k = 0; k < j; ++k) {
      const SceneWindow& f = scene.windows[k];
      if (e + 4.0f >= f.y && e < f.y + f.h) subtract_piece(spans, f.x, f.x + f.w);
    }
    if (scene.dock_present && dock.y <= e + 4.0f && dock.y + dock.h > e) subtract_piece(spans, dock.x, dock.x + dock.w);
    keep_long(spans, w.id, e, min_len, scene.undersides);
  }
}

}  // namespace nivora::reference
