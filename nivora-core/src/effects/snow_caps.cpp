#include "nivora/core/effects/snow_caps.h"

#include <algorithm>
#include <cmath>

#include "nivora/core/effects/snow_clumps.h"
#include "nivora/core/geom.h"
#include "nivora/core/noise.h"

namespace nivora {
namespace {

// The thin cover every ledge gets in the first seconds after a reset.
constexpr float COVER_SECONDS = 3.0f;
// It reaches COVER_DEPTH of the most a cap holds, times COVER_MIN + COVER_NOISE × n²
// for a noise n over COVER_NOISE_WIDTH, read on a row of its own per owner; it grows
// at COVER_RATE × (n + 0.5) per second.
constexpr float COVER_DEPTH = 0.2f;
constexpr float COVER_MIN = 0.15f;
constexpr float COVER_NOISE = 1.2f;
constexpr float COVER_NOISE_WIDTH = 40.0f;
constexpr int COVER_NOISE_OCTAVES = 2;
constexpr std::uint64_t COVER_ROWS = 997;  // owners share a noise row only this many ids apart
constexpr float COVER_ROW_STEP = 0.37f;
constexpr float COVER_RATE = 3.0f;
constexpr float BRUSH_RADIUS = 36.0f;
constexpr float BRUSH_REACH_Y = 88.0f;
constexpr float BRUSH_RATE = 30.0f;
constexpr float MAX_STEP_PER_SPACING = 0.9f;

// A cap reaches at most this many layer widths past the layer's left edge.
constexpr float MAX_CAP_REACH_LAYERS = 2.0f;
// ...and never spans more than this many layer widths in all.
constexpr float MAX_CAP_LAYERS = 3.0f;

// Drawn snow thins to END_MIN of its height towards a cap's ends (over
// END_TAPER_RADII corner radii and a spacing) and by CORNER_THINNING down the
// rounded corners, and is smoothed SMOOTHING_PASSES times.
constexpr float END_MIN = 0.15f;
constexpr float END_GROWTH = 0.85f;
constexpr float END_TAPER_RADII = 0.8f;
constexpr float CORNER_THINNING = 0.5f;
constexpr float SMALLEST_RADIUS = 1.0f;
constexpr int SMOOTHING_PASSES = 2;
// Segments lower than this are not drawn; each segment's quad reaches this far above
// its top and below its base, and overlaps its neighbours by SEGMENT_OVERLAP.
constexpr float MIN_VISIBLE_HEIGHT = 0.5f;
constexpr float QUAD_ABOVE = 2.5f;
constexpr float QUAD_BELOW = 0.5f;
constexpr float SEGMENT_OVERLAP = 0.35f;
constexpr float SNOW_OPACITY = 0.97f;

std::size_t column_count(float width, float spacing) {
  const float n = std::ceil(width / spacing);
  return (n > 0.0f ? static_cast<std::size_t>(n) : 0u) + 1u;
}

// Columns for an owner: its whole width on a sane desktop, but other programs
// report any size (0x7FFFFFFF wide, sign-extended extents), so the columns stop
// a layer's width past the right edge and never span more than three layers.
std::size_t cap_columns(const Rect& rect, float layer_width, float spacing) {
  const float reach = MAX_CAP_REACH_LAYERS * layer_width - rect.x;
  const float width = std::min({rect.w, reach, MAX_CAP_LAYERS * layer_width});
  return column_count(width, spacing);
}

// Calls f(k) for every column k of `cap` whose x lies within [x0, x1].
template <class F>
void for_columns_within(const SnowCap& cap, float x0, float x1, float spacing, F&& f) {
  const std::size_t n = cap.heights.size();
  if (n == 0) return;
  const float first = std::floor((x0 - cap.rect.x) / spacing) - 1.0f;
  const float last = std::ceil((x1 - cap.rect.x) / spacing) + 1.0f;
  if (last < 0.0f) return;
  std::size_t k = first > 0.0f ? static_cast<std::size_t>(first) : 0u;
  const std::size_t end = std::min(n, static_cast<std::size_t>(last) + 1u);
  for (; k < end; ++k) {
    const float x = cap.column_x(k, spacing);
    if (x0 <= x && x <= x1) f(k, x);
  }
}

// How far a rounded top corner falls below the owner's top at x.
float corner_drop(const Rect& owner, float rho, float x) {
  float o = 0.0f;
  if (x < owner.x + rho) {
    o = owner.x + rho - x;
  } else if (x > owner.x + owner.w - rho) {
    o = x - (owner.x + owner.w - rho);
  }
  if (!(o > 0.0f)) return 0.0f;
  const float m = std::min(o, rho);
  return rho - std::sqrt(std::max(rho * rho - m * m, 0.0f));
}

}  // namespace

float corner_drop_at(const Rect& owner, float corner_radius, float x) {
  return corner_drop(owner, std::max(0.0f, std::min({corner_radius, owner.w * 0.5f, owner.h * 0.5f})), x);
}

float SnowCap::height_at(float x, float spacing) const {
  if (heights.empty()) return 0.0f;
  const float t = (x - rect.x) / spacing;
  if (!(t >= 0.0f)) return 0.0f;
  const float cell = std::floor(t);
  const std::size_t last = heights.size() - 1;
  if (cell >= static_cast<float>(last)) return heights[last];
  const auto i = static_cast<std::size_t>(cell);
  const float f = t - cell;
  return heights[i] + (heights[i + 1] - heights[i]) * f;
}

void SnowCaps::clear() {
  while (!caps_.empty()) remove_at(caps_.size() - 1);
}

SnowCap* SnowCaps::find(std::uint64_t owner) {
  for (SnowCap& cap : caps_)
    if (cap.owner == owner) return &cap;
  return nullptr;
}

const SnowCap* SnowCaps::find(std::uint64_t owner) const {
  return const_cast<SnowCaps*>(this)->find(owner);
}

std::size_t SnowCaps::fetch_or_create(std::uint64_t owner, const Rect& rect, float layer_width, float spacing) {
  for (std::size_t i = 0; i < caps_.size(); ++i)
    if (caps_[i].owner == owner) return i;
  SnowCap cap;
  cap.owner = owner;
  cap.rect = rect;
  if (!spare_columns_.empty()) {
    cap.heights = std::move(spare_columns_.back());
    spare_columns_.pop_back();
  }
  cap.heights.assign(cap_columns(rect, layer_width, spacing), 0.0f);
  caps_.push_back(std::move(cap));
  return caps_.size() - 1;
}

void SnowCaps::remove_at(std::size_t index) {
  spare_columns_.push_back(std::move(caps_[index].heights));
  if (index + 1 != caps_.size()) caps_[index] = std::move(caps_.back());
  caps_.pop_back();
}

void SnowCaps::synchronise(const Scene& scene, float dt, WinterState& state, SnowClumps& clumps) {
  for (std::size_t i = 0; i < caps_.size();) {
    SnowCap& cap = caps_[i];
    const OwnerLookup owner = find_owner(scene, cap.owner);
    if (!owner.found || std::fabs(owner.rect.w - cap.rect.w) > SAME_RECT_TOLERANCE) {
      clumps.drop_cap(cap, state);
      remove_at(i);
      continue;
    }
    if (!same_rect(owner.rect, cap.rect)) {
      const Vec2 displacement{owner.rect.x - cap.rect.x, owner.rect.y - cap.rect.y};
      cap.rect = owner.rect;
      clumps.shed(cap, displacement, dt, owner.layer, state);
    }
    ++i;
  }
}

void SnowCaps::cover(const Scene& scene, float dt, const WinterState& state) {
  const float s = state.scale;
  const float max_height = state.max_cap_height();
  for (const EdgeSpan& ledge : scene.ledges) {
    const OwnerLookup owner = find_owner(scene, ledge.id);
    if (!owner.found) continue;
    const std::size_t index = fetch_or_create(ledge.id, owner.rect, scene.width, state.spacing);
    if (!(state.clock() < COVER_SECONDS)) continue;
    SnowCap& cap = caps_[index];
    const float row = static_cast<float>(ledge.id % COVER_ROWS) * COVER_ROW_STEP;
    for_columns_within(cap, ledge.x0, ledge.x1, state.spacing, [&](std::size_t k, float x) {
      const float n = noise2(x / (COVER_NOISE_WIDTH * s), row, state.noise_seed, COVER_NOISE_OCTAVES);
      const float limit = (COVER_NOISE * n * n + COVER_MIN) * max_height * COVER_DEPTH;
      float& h = cap.heights[k];
      if (h < limit) h = std::min(limit, h + (n + 0.5f) * COVER_RATE * s * dt);
    });
  }
}

void SnowCaps::brush(const Scene& scene, float dt, const WinterState& state) {
  const float s = state.scale;
  const float radius = BRUSH_RADIUS * s;
  const Vec2 cursor = scene.cursor;
  for (SnowCap& cap : caps_) {
    if (cap.owner == DOCK_ID && !scene.dock_present) continue;
    const float top = cap.rect.y;
    if (!(std::fabs(cursor.y - top) <= BRUSH_REACH_Y * s)) continue;
    for (std::size_t k = 0; k < cap.heights.size(); ++k) {
      float& h = cap.heights[k];
      const float dx = cap.column_x(k, state.spacing) - cursor.x;
      const float dy = top - 0.5f * h - cursor.y;
      const float d = std::sqrt(dx * dx + dy * dy);
      if (d < radius) h = std::max(0.0f, h - (1.0f - d / radius) * BRUSH_RATE * s * dt);
    }
  }
}

void SnowCaps::smooth(float spacing) {
  const float max_step = MAX_STEP_PER_SPACING * spacing;
  for (SnowCap& cap : caps_) {
    std::vector<float>& h = cap.heights;
    for (std::size_t k = 0; k + 1 < h.size(); ++k) {
      const float delta = h[k] - h[k + 1];
      if (!(std::fabs(delta) > max_step)) continue;
      const float moved = (std::fabs(delta) - max_step) * 0.5f;
      if (delta > 0.0f) {
        h[k] -= moved;
        h[k + 1] += moved;
      } else {
        h[k] += moved;
        h[k + 1] -= moved;
      }
    }
  }
}

void SnowCaps::deposit(SnowCap& cap, float x, float amount, float max_height, float spacing) {
  const float column = std::round((x - cap.rect.x) / spacing);
  if (!(column >= 0.0f)) return;
  const auto i = static_cast<std::size_t>(column);
  constexpr float weights[3] = {0.25f, 0.5f, 0.25f};
  for (std::size_t j = 0; j < 3; ++j) {
    if (i + j < 1) continue;
    const std::size_t k = i + j - 1;
    if (k >= cap.heights.size()) continue;
    cap.heights[k] = std::min(max_height, cap.heights[k] + weights[j] * amount);
  }
}

void SnowCaps::scale_floor(float x0, float x1, float factor, float spacing) {
  SnowCap* floor = find(FLOOR_ID);
  if (floor == nullptr) return;
  for_columns_within(*floor, std::min(x0, x1), std::max(x0, x1), spacing,
                     [&](std::size_t k, float) { floor->heights[k] *= factor; });
}

float SnowCaps::mean_floor_height(const Scene& scene, float spacing) const {
  const SnowCap* floor = find(FLOOR_ID);
  if (floor == nullptr) return -1.0f;
  float total = 0.0f;
  std::size_t count = 0;
  for (std::size_t k = 0; k < floor->heights.size(); ++k) {
    if (!on_span_of(scene.ledges, FLOOR_ID, floor->column_x(k, spacing))) continue;
    total += floor->heights[k];
    ++count;
  }
  return count == 0 ? -1.0f : total / static_cast<float>(count);
}

void SnowCaps::render(const Scene& scene, const WinterState& state, FrameOutput& out) const {
  const float s = state.scale;
  const float spacing = state.spacing;
  const float radius = state.corner_radius;
  for (const SnowCap& cap : caps_) {
    const std::size_t n = cap.heights.size();
    if (n < 2) continue;
    const Rect& r = cap.rect;
    const float rho = std::max(0.0f, std::min({radius, r.w * 0.5f, r.h * 0.5f}));
    drawn_.resize(n);
    drops_.resize(n);
    owner_ledges_.clear();
    for (const EdgeSpan& ledge : scene.ledges)
      if (ledge.id == cap.owner) owner_ledges_.push_back(ledge);
    for (std::size_t k = 0; k < n; ++k) {
      const float x = cap.column_x(k, spacing);
      drops_[k] = corner_drop(r, rho, x);
      if (x < r.x || x > r.x + r.w || !on_span_of(owner_ledges_, cap.owner, x)) {
        drawn_[k] = 0.0f;
        continue;
      }
      // Thinner towards the ends and down the rounded corners.
      const float end_taper =
          std::clamp(std::min(x - r.x, r.x + r.w - x) / (END_TAPER_RADII * radius + spacing), 0.0f, 1.0f);
      const float corner_taper = 1.0f - CORNER_THINNING * drops_[k] / std::max(radius, SMALLEST_RADIUS);
      drawn_[k] = (END_MIN + END_GROWTH * end_taper) * corner_taper * cap.heights[k];
    }
    for (int pass = 0; pass < SMOOTHING_PASSES; ++pass) {
      smoothed_.assign(drawn_.begin(), drawn_.end());
      for (std::size_t k = 1; k + 1 < n; ++k)
        if (drawn_[k] > 0.0f) smoothed_[k] = (2.0f * drawn_[k] + drawn_[k - 1] + drawn_[k + 1]) / 4.0f;
      drawn_.swap(smoothed_);
    }
    const float layer = owner_layer(scene, cap.owner);
    for (std::size_t k = 0; k + 1 < n; ++k) {
      const float f0 = drawn_[k];
      const float f1 = drawn_[k + 1];
      if (!(std::max(f0, f1) >= MIN_VISIBLE_HEIGHT * s)) continue;
      const float x0 = cap.column_x(k, spacing);
      const float x1 = cap.column_x(k + 1, spacing);
      const float base0 = r.y + drops_[k];
      const float base1 = r.y + drops_[k + 1];
      const float top0 = base0 - f0;
      const float top1 = base1 - f1;
      const float quad_top = std::min(top0, top1) - QUAD_ABOVE * s;
      const float quad_bottom = std::max(base0, base1) + QUAD_BELOW * s;
      const float span = quad_bottom - quad_top;
      Instance inst;
      inst.pos = {(x0 + x1) / 2.0f, (quad_top + quad_bottom) / 2.0f};
      inst.size = span / 2.0f;
      inst.color = {(top0 - quad_top) / span, (top1 - quad_top) / span, (base0 - quad_top) / span, SNOW_OPACITY};
      inst.shape = shape::SNOW_SEGMENT;
      inst.seed = (base1 - quad_top) / span;
      inst.aux = ((x1 - x0) / 2.0f + SEGMENT_OVERLAP * s) / (span / 2.0f);
      inst.layer = layer;
      out.instances.push_back(inst);
    }
  }
}

void SnowGround::build(const Scene& scene, SnowCaps& caps, const WinterState& state) {
  corner_radius_ = state.corner_radius;
  spacing_ = state.spacing;
  spans_.clear();
  for (const EdgeSpan& ledge : scene.ledges) {
    Span span;
    span.x0 = ledge.x0;
    span.x1 = ledge.x1;
    span.y = ledge.y;
    span.floor = ledge.id == FLOOR_ID;
    const OwnerLookup owner = find_owner(scene, ledge.id);
    span.owner_found = owner.found;
    if (owner.found) {
      span.owner = owner.rect;
      span.cap = caps.fetch_or_create(ledge.id, owner.rect, scene.width, state.spacing);
    }
    spans_.push_back(span);
  }
}

SnowGround::Landing SnowGround::find_landing(const SnowCaps& caps, float x, float prev_y, float new_y,
                                             float tolerance) const {
  for (const Span& span : spans_) {
    if (!(span.x0 <= x && x <= span.x1)) continue;
    float surface = span.y;
    if (span.owner_found) {
      surface = span.floor ? span.owner.y : surface_y(span.owner, corner_radius_, x);
      surface -= caps.all()[span.cap].height_at(x, spacing_);
    }
    if (prev_y + tolerance <= surface && surface <= new_y + tolerance) {
      // A ledge whose owner is no longer listed swallows the snow without keeping it.
      return {true, span.owner_found, span.cap, span.floor};
    }
  }
  return {};
}

}  // namespace nivora
