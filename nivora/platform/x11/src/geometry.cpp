#include "nivora/platform/x11/geometry.h"

#include <algorithm>

namespace nivora::platform::x11 {
namespace {

constexpr double MIN_TASKBAR_DEPTH = 8.0;

std::optional<app::RectF64> intersect(const app::RectF64& a, const app::RectF64& b) {
  const double left = std::max(a.x, b.x);
  const double top = std::max(a.y, b.y);
  const double right = std::min(a.x + a.w, b.x + b.w);
  const double bottom = std::min(a.y + a.h, b.y + b.h);
  if (right <= left || bottom <= top) return std::nullopt;
  return app::RectF64{left, top, right - left, bottom - top};
}

}  // namespace

std::vector<app::RectF64> strut_areas(std::span<const std::uint32_t> s, double root_width,
                                      double root_height) {
  std::vector<app::RectF64> areas;
  if (s.size() != 4 && s.size() != 12) return areas;
  const bool partial = s.size() == 12;
  // A dock writes whatever it likes: depths and spans stay within the screen.
  auto within = [](std::uint32_t value, double limit) { return std::min(static_cast<double>(value), limit); };
  auto span_or = [&](std::size_t start, std::size_t end, double whole) {
    // Start and end are inclusive pixel positions along the edge.
    if (!partial) return std::pair<double, double>{0.0, whole};
    const double a = within(s[start], whole);
    const double b = within(s[end], whole - 1.0);
    return std::pair<double, double>{a, b >= a ? b - a + 1.0 : 0.0};
  };
  const double left = within(s[0], root_width);
  const double right = within(s[1], root_width);
  const double top = within(s[2], root_height);
  const double bottom = within(s[3], root_height);
  if (left > 0) {
    const auto [y, h] = span_or(4, 5, root_height);
    areas.push_back({0.0, y, left, h});
  }
  if (right > 0) {
    const auto [y, h] = span_or(6, 7, root_height);
    areas.push_back({root_width - right, y, right, h});
  }
  if (top > 0) {
    const auto [x, w] = span_or(8, 9, root_width);
    areas.push_back({x, 0.0, w, top});
  }
  if (bottom > 0) {
    const auto [x, w] = span_or(10, 11, root_width);
    areas.push_back({x, root_height - bottom, w, bottom});
  }
  return areas;
}

std::optional<app::RectF64> taskbar_for(const app::RectF64& m, std::span<const app::RectF64> areas) {
  enum Side { bottom, left, right, top };
  for (Side side : {bottom, left, right, top}) {
    for (const app::RectF64& area : areas) {
      const auto part = intersect(m, area);
      if (!part) continue;
      const bool touches = side == bottom ? part->y + part->h >= m.y + m.h
                           : side == left ? part->x <= m.x
                           : side == right ? part->x + part->w >= m.x + m.w
                                           : part->y <= m.y;
      // A strip along an edge: as long as the monitor on that edge's axis.
      const bool horizontal = side == bottom || side == top;
      const double depth = horizontal ? part->h : part->w;
      const bool strip = horizontal ? part->w > part->h : part->h > part->w;
      if (touches && strip && depth > MIN_TASKBAR_DEPTH) return part;
    }
  }
  return std::nullopt;
}

}  // namespace nivora::platform::x11
