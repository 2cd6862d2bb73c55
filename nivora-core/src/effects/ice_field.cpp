#include "nivora/core/effects/ice_field.h"

#include <algorithm>
#include <cmath>

#include "nivora/core/geom.h"
#include "nivora/core/noise.h"

namespace nivora {
namespace {

// The grid's cell, × scale, and the size of the noise features in cells.
constexpr float CELL = 8.0f;
constexpr float NOISE_CELLS = 6.0f;
constexpr int NOISE_OCTAVES = 3;
// Targets this faint would only leave a haze that never clears.
constexpr float MIN_TARGET = 0.12f;
// noise + NOISE_BAND_BASE scales the frost bands; noise lies in [0, 1].
constexpr float NOISE_BAND_BASE = 0.45f;
constexpr float MAX_NOISE_BAND = 1.45f;
// exp(-x) stays safely below MIN_TARGET beyond this (ln(1 / 0.12) ≈ 2.1203).
constexpr float FAINT_FALLOFF = 2.14f;
// Cells targeted above HEAD_START_TARGET start at this share of their target.
constexpr float HEAD_START_TARGET = 0.8f;
constexpr float HEAD_START_SHARE = 0.5f;
// Frost along the screen's edges: bands EDGE_BAND_CELLS wide, up to CORNER_BOOST
// more within CORNER_REACH_CELLS of a corner.
constexpr float EDGE_BAND_CELLS = 2.6f;
constexpr float CORNER_REACH_CELLS = 4.0f;
constexpr float CORNER_BOOST = 0.3f;
// Frost around windows: bands this many cells wide outside and inside the edge,
// looked for this many outer bands away.
constexpr float WINDOW_BAND_OUT_CELLS = 2.4f;
constexpr float WINDOW_BAND_IN_CELLS = 1.3f;
constexpr float WINDOW_REACH_BANDS = 3.0f;
// Growth: ice rises by (target + GROWTH_TARGET_BASE) × speed × GROWTH_RATE per
// second, at a speed of intensity + GROWTH_SPEED_BASE, and melts by MELT_RATE. A
// cell grows by itself above SELF_SEEDING_TARGET, elsewhere only next to a cell
// frosted above SEEDING_NEIGHBOUR.
constexpr float GROWTH_TARGET_BASE = 0.4f;
constexpr float GROWTH_RATE = 0.22f;
constexpr float GROWTH_SPEED_BASE = 0.5f;
constexpr float MELT_RATE = 0.3f;
constexpr float SELF_SEEDING_TARGET = 0.85f;
constexpr float SEEDING_NEIGHBOUR = 0.45f;
constexpr float WIPE_RADIUS = 42.0f;
constexpr float WIPE_HOLD_SECONDS = 2.5f;
// The cursor's path is wiped at points half a radius apart, at most this many a step.
constexpr float WIPE_STEP_RADII = 0.5f;
constexpr float MAX_WIPE_STEPS = 8.0f;
// A wiped cell keeps WIPE_KEEP of its ice at the centre, rising to all at the rim.
constexpr float WIPE_KEEP = 0.25f;
constexpr float WIPE_KEEP_SPREAD = 0.75f;
constexpr float SHATTER_CELLS = 5.0f;
constexpr float SHATTER_MIN_ICE = 0.35f;

struct CellRange {
  std::uint32_t c0 = 0, c1 = 0, r0 = 0, r1 = 0;  // half-open
};

// Cells whose centres may lie in [x0, x1] × [y0, y1].
CellRange cells_within(const ValueGrid& grid, float x0, float y0, float x1, float y1) {
  const auto clamp_index = [](float v, std::uint32_t n) {
    if (!(v > 0.0f)) return std::uint32_t{0};
    if (v >= static_cast<float>(n)) return n;
    return static_cast<std::uint32_t>(v);
  };
  const float cell = grid.cell();
  CellRange range;
  range.c0 = clamp_index(std::floor(x0 / cell - 0.5f), grid.cols());
  range.c1 = clamp_index(std::ceil(x1 / cell + 0.5f), grid.cols());
  range.r0 = clamp_index(std::floor(y0 / cell - 0.5f), grid.rows());
  range.r1 = clamp_index(std::ceil(y1 / cell + 0.5f), grid.rows());
  return range;
}

bool inside(const SceneWindow& w, float x, float y) {
  return x >= w.x && x < w.x + w.w && y >= w.y && y < w.y + w.h;
}

}  // namespace

void IceField::reset(const Scene& scene, const WinterState& state) {
  width_ = scene.width;
  height_ = scene.height;
  const float cell = CELL * state.scale;
  ice_.resize(width_, height_, cell);
  target_.resize(width_, height_, cell);
  edge_.resize(width_, height_, cell);
  hold_.resize(width_, height_, cell);

  noise_.resize(ice_.size());
  const float noise_cell = NOISE_CELLS * cell;
  for (std::uint32_t row = 0; row < ice_.rows(); ++row)
    for (std::uint32_t col = 0; col < ice_.cols(); ++col)
      noise_[static_cast<std::size_t>(row) * ice_.cols() + col] =
          noise2(ice_.centre_x(col) / noise_cell, ice_.centre_y(row) / noise_cell, state.noise_seed, NOISE_OCTAVES);

  bytes_.assign(ice_.size(), 0);
  row_active_.assign(ice_.rows(), 1);
  last_growth_speed_ = -1.0f;
  last_growth_elapsed_ = -1.0f;

  rebuild_edges(state);
  rebuild_targets(scene, state);
  for (std::size_t i = 0; i < ice_.size(); ++i)
    ice_[i] = target_[i] > HEAD_START_TARGET ? HEAD_START_SHARE * target_[i] : 0.0f;
  touch_rows(0, ice_.rows());
}

void IceField::clear_ice() {
  ice_.fill(0.0f);
  touch_rows(0, ice_.rows());
}

void IceField::touch_rows(std::uint32_t r0, std::uint32_t r1) {
  for (std::uint32_t row = r0; row < r1; ++row) {
    row_active_[row] = 1;
    refresh_bytes(row);
  }
}

void IceField::refresh_bytes(std::uint32_t row) {
  const std::size_t base = static_cast<std::size_t>(row) * ice_.cols();
  for (std::size_t i = base; i < base + ice_.cols(); ++i) bytes_[i] = grid_byte(ice_[i]);
}

void IceField::rebuild_edges(const WinterState& state) {
  const float cell = edge_.cell();
  const float band = cell * EDGE_BAND_CELLS * state.settings.frost_band;
  const float corner_reach = CORNER_REACH_CELLS * cell;
  for (std::uint32_t row = 0; row < edge_.rows(); ++row) {
    const float y = edge_.centre_y(row);
    for (std::uint32_t col = 0; col < edge_.cols(); ++col) {
      const float x = edge_.centre_x(col);
      const std::size_t i = static_cast<std::size_t>(row) * edge_.cols() + col;
      const float d = std::max(0.0f, std::min({x, y, width_ - x, height_ - y}));
      const float dx = std::min(x, width_ - x);
      const float dy = std::min(y, height_ - y);
      const float to_corner = std::sqrt(dx * dx + dy * dy);
      const float corner = std::max(0.0f, (1.0f - to_corner / corner_reach) * CORNER_BOOST);
      edge_[i] = std::min(1.0f, std::exp(-d / ((noise_at(i) + NOISE_BAND_BASE) * band)) + corner);
    }
  }
}

void IceField::rebuild_targets(const Scene& scene, const WinterState& state) {
  fresh_.assign(edge_.cells().begin(), edge_.cells().end());
  const std::uint32_t cols = target_.cols();
  const float cell = target_.cell();
  const float band_out = WINDOW_BAND_OUT_CELLS * cell * state.settings.frost_band;
  const float band_in = WINDOW_BAND_IN_CELLS * cell * state.settings.frost_band;
  const float reach = WINDOW_REACH_BANDS * band_out;
  // Deeper inside a window than this, its frost stays below MIN_TARGET even at
  // the widest noise, so those cells cannot change the result and are skipped.
  const float faint_depth =
      std::max(MAX_NOISE_BAND * band_in * std::log(1.0f / MIN_TARGET) + 1.0f, scene.corner_radius);
  const std::size_t frosted = std::min(scene.windows.size(), FROSTED_WINDOWS);
  for (std::size_t k = 0; k < frosted; ++k) {
    const SceneWindow& w = scene.windows[k];
    const float x0 = w.x - reach, x1 = w.x + w.w + reach;
    const float y0 = w.y - reach, y1 = w.y + w.h + reach;
    // Only windows in front that overlap the frosted area can hide parts of it.
    covering_.clear();
    for (std::size_t f = 0; f < k; ++f) {
      const SceneWindow& front = scene.windows[f];
      if (front.x < x1 && front.x + front.w > x0 && front.y < y1 && front.y + front.h > y0) covering_.push_back(front);
    }
    const CellRange range = cells_within(target_, x0, y0, x1, y1);
    // Columns of the window's deep interior, [deep_c0, deep_c1).
    std::uint32_t deep_c0 = range.c1, deep_c1 = range.c1;
    for (std::uint32_t col = range.c0; col < range.c1; ++col) {
      const float x = target_.centre_x(col);
      const bool deep = x - w.x >= faint_depth && w.x + w.w - x >= faint_depth;
      if (deep && deep_c0 == range.c1) deep_c0 = col;
      if (!deep && deep_c0 != range.c1) {
        deep_c1 = col;
        break;
      }
    }
    for (std::uint32_t row = range.r0; row < range.r1; ++row) {
      const float y = target_.centre_y(row);
      if (y < y0 || y > y1) continue;
      const bool deep_row = y - w.y >= faint_depth && w.y + w.h - y >= faint_depth;
      for (std::uint32_t col = range.c0; col < range.c1; ++col) {
        if (deep_row && col == deep_c0) {
          col = deep_c1 - 1;
          continue;
        }
        const float x = target_.centre_x(col);
        if (x < x0 || x > x1) continue;
        if (std::any_of(covering_.begin(), covering_.end(), [&](const SceneWindow& f) { return inside(f, x, y); }))
          continue;
        const std::size_t i = static_cast<std::size_t>(row) * cols + col;
        const float signed_distance = rounded_rect_distance({x, y}, w.rect(), scene.corner_radius);
        const float band = (noise_at(i) + NOISE_BAND_BASE) * (signed_distance < 0.0f ? band_in : band_out);
        const float falloff = std::fabs(signed_distance) / band;
        // Too faint to survive the MIN_TARGET cut: no need for the exponential.
        if (falloff > FAINT_FALLOFF) continue;
        fresh_[i] = std::max(fresh_[i], std::min(1.0f, std::exp(-falloff)));
      }
    }
  }
  // Only rows whose targets moved need growth to look at them again.
  for (std::uint32_t row = 0; row < target_.rows(); ++row) {
    const std::size_t base = static_cast<std::size_t>(row) * cols;
    const auto fresh_row = fresh_.begin() + static_cast<std::ptrdiff_t>(base);
    for (auto t = fresh_row; t != fresh_row + cols; ++t)
      if (*t < MIN_TARGET) *t = 0.0f;
    const auto target_row = target_.cells().begin() + static_cast<std::ptrdiff_t>(base);
    if (std::equal(fresh_row, fresh_row + cols, target_row)) continue;
    std::copy(fresh_row, fresh_row + cols, target_row);
    row_active_[row] = 1;
  }
}

void IceField::grow(float elapsed, float intensity) {
  const float speed = intensity + GROWTH_SPEED_BASE;
  const float melt = MELT_RATE * elapsed;
  if (speed != last_growth_speed_ || elapsed != last_growth_elapsed_) {
    // A new rate may move cells that rounding kept still before.
    std::fill(row_active_.begin(), row_active_.end(), std::uint8_t{1});
    last_growth_speed_ = speed;
    last_growth_elapsed_ = elapsed;
  }
  const std::uint32_t rows = ice_.rows();
  bool above_changed = false;
  for (std::uint32_t row = 0; row < rows; ++row) {
    // The row below still holds its flag from the previous pass, which this row did not see yet.
    const bool below_changed = row + 1 < rows && row_active_[row + 1] != 0;
    if (row_active_[row] == 0 && !above_changed && !below_changed) continue;
    const bool changed = grow_row(row, elapsed, speed, melt);
    row_active_[row] = changed ? 1 : 0;
    above_changed = changed;
  }
}

bool IceField::grow_row(std::uint32_t row, float elapsed, float speed, float melt) {
  const std::uint32_t cols = ice_.cols();
  const std::uint32_t rows = ice_.rows();
  const std::size_t base = static_cast<std::size_t>(row) * cols;
  bool changed = false;
  for (std::uint32_t col = 0; col < cols; ++col) {
    const std::size_t i = base + col;
    if (hold_[i] > 0.0f) {
      hold_[i] -= elapsed;
      changed = true;
      continue;
    }
    const float target = target_[i];
    const float ice = ice_[i];
    float grown = ice;
    if (target > ice) {
      // Ice creeps: away from full-strength areas a cell needs a frosted neighbour.
      bool seeded = target > SELF_SEEDING_TARGET;
      if (!seeded) {
        float neighbour = 0.0f;
        if (col > 0) neighbour = std::max(neighbour, ice_[i - 1]);
        if (col + 1 < cols) neighbour = std::max(neighbour, ice_[i + 1]);
        if (row > 0) neighbour = std::max(neighbour, ice_[i - cols]);
        if (row + 1 < rows) neighbour = std::max(neighbour, ice_[i + cols]);
        seeded = neighbour > SEEDING_NEIGHBOUR;
      }
      if (seeded) grown = std::min(target, ice + (target + GROWTH_TARGET_BASE) * speed * GROWTH_RATE * elapsed);
    } else if (target < ice) {
      grown = std::max(target, ice - melt);
    }
    if (grown != ice) {
      ice_[i] = grown;
      bytes_[i] = grid_byte(grown);
      changed = true;
    }
  }
  return changed;
}

void IceField::wipe(const Scene& scene, float dt) {
  const float radius = WIPE_RADIUS * scene.scale;
  const Vec2 p1 = scene.cursor;
  Vec2 p0{p1.x - dt * scene.cursor_velocity.x, p1.y - dt * scene.cursor_velocity.y};
  float path = std::sqrt((p1.x - p0.x) * (p1.x - p0.x) + (p1.y - p0.y) * (p1.y - p0.y));
  // A non-finite velocity (a glitch in the cursor feed) wipes at the cursor
  // only, as a cursor held still would: its path would put NaN on every point.
  if (!std::isfinite(path)) {
    p0 = p1;
    path = 0.0f;
  }
  const float pieces = std::clamp(std::ceil(path / (WIPE_STEP_RADII * radius)), 1.0f, MAX_WIPE_STEPS);
  const int n = static_cast<int>(pieces);
  for (int k = 0; k <= n; ++k) {
    const float point = static_cast<float>(k);
    const float px = p0.x + (p1.x - p0.x) * point / pieces;
    const float py = p0.y + (p1.y - p0.y) * point / pieces;
    const CellRange range = cells_within(ice_, px - radius, py - radius, px + radius, py + radius);
    for (std::uint32_t row = range.r0; row < range.r1; ++row) {
      const float dy = ice_.centre_y(row) - py;
      for (std::uint32_t col = range.c0; col < range.c1; ++col) {
        const float dx = ice_.centre_x(col) - px;
        const float d = std::sqrt(dx * dx + dy * dy);
        if (!(d < radius)) continue;
        const std::size_t i = static_cast<std::size_t>(row) * ice_.cols() + col;
        ice_[i] *= WIPE_KEEP + WIPE_KEEP_SPREAD * d / radius;
        hold_[i] = WIPE_HOLD_SECONDS;
      }
    }
    touch_rows(range.r0, range.r1);
  }
}

void IceField::shatter(const Rect& outline, float corner_radius, std::vector<ShatterCandidate>& broken) {
  const float reach = SHATTER_CELLS * ice_.cell();
  const CellRange range =
      cells_within(ice_, outline.x - reach, outline.y - reach, outline.x + outline.w + reach, outline.y + outline.h + reach);
  for (std::uint32_t row = range.r0; row < range.r1; ++row) {
    const float y = ice_.centre_y(row);
    for (std::uint32_t col = range.c0; col < range.c1; ++col) {
      const float x = ice_.centre_x(col);
      if (!(std::fabs(rounded_rect_distance({x, y}, outline, corner_radius)) < reach)) continue;
      const std::size_t i = static_cast<std::size_t>(row) * ice_.cols() + col;
      if (ice_[i] > SHATTER_MIN_ICE) broken.push_back({{x, y}});
      ice_[i] = 0.0f;
    }
  }
  touch_rows(range.r0, range.r1);
}

}  // namespace nivora
