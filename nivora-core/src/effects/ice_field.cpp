#include "nivora/core/effects/ice_field.h"

#include <algorithm>
#include <cmath>

#include "nivora/core/geom.h"
#include "nivora/core/noise.h"

namespace nivora {
namespace {

// Targets this faint would only leave a haze that never clears.
constexpr float MIN_TARGET = 0.12f;
// noise + 0.45 scales the frost bands; noise lies in [0, 1].
constexpr float MAX_NOISE_BAND = 1.45f;
// exp(-x) stays safely below MIN_TARGET beyond this (ln(1 / 0.12) ≈ 2.1203).
constexpr float FAINT_FALLOFF = 2.14f;
constexpr float HEAD_START_TARGET = 0.8f;
constexpr float WIPE_RADIUS = 42.0f;
constexpr float WIPE_HOLD_SECONDS = 2.5f;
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
  const float cell = 8.0f * state.scale;
  ice_.resize(width_, height_, cell);
  target_.resize(width_, height_, cell);
  edge_.resize(width_, height_, cell);
  hold_.resize(width_, height_, cell);

  noise_.resize(ice_.size());
  const float noise_cell = 6.0f * cell;
  for (std::uint32_t row = 0; row < ice_.rows(); ++row)
    for (std::uint32_t col = 0; col < ice_.cols(); ++col)
      noise_[static_cast<std::size_t>(row) * ice_.cols() + col] =
          noise2(ice_.centre_x(col) / noise_cell, ice_.centre_y(row) / noise_cell, state.noise_seed, 3);

  bytes_.assign(ice_.size(), 0);
  row_active_.assign(ice_.rows(), 1);
  last_growth_speed_ = -1.0f;
  last_growth_elapsed_ = -1.0f;

  rebuild_edges(state);
  rebuild_targets(scene, state);
  for (std::size_t i = 0; i < ice_.size(); ++i)
    ice_[i] = target_[i] > HEAD_START_TARGET ? 0.5f * target_[i] : 0.0f;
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
  const float band = cell * 2.6f * state.settings.frost_band;
  const float corner_reach = 4.0f * cell;
  for (std::uint32_t row = 0; row < edge_.rows(); ++row) {
    const float y = edge_.centre_y(row);
    for (std::uint32_t col = 0; col < edge_.cols(); ++col) {
      const float x = edge_.centre_x(col);
      const std::size_t i = static_cast<std::size_t>(row) * edge_.cols() + col;
      const float d = std::max(0.0f, std::min({x, y, width_ - x, height_ - y}));
      const float dx = std::min(x, width_ - x);
      const float dy = std::min(y, height_ - y);
      const float to_corner = std::sqrt(dx * dx + dy * dy);
      const float corner = std::max(0.0f, (1.0f - to_corner / corner_reach) * 0.3f);
      edge_[i] = std::min(1.0f, std::exp(-d / ((noise_at(i) + 0.45f) * band)) + corner);
    }
  }
}

void IceField::rebuild_targets(const Scene& scene, const WinterState& state) {
  fresh_.assign(edge_.cells().begin(), edge_.cells().end());
  const std::uint32_t cols = target_.cols();
  const float cell = target_.cell();
  const float band_out = 2.4f * cell * state.settings.frost_band;
  const float band_in = 1.3f * cell * state.settings.frost_band;
  const float reach = 3.0f * band_out;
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
        const float band = (noise_at(i) + 0.45f) * (signed_distance < 0.0f ? band_in : band_out);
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
  const float speed = intensity + 0.5f;
  const float melt = 0.3f * elapsed;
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
      bool seeded = target > 0.85f;
      if (!seeded) {
        float neighbour = 0.0f;
        if (col > 0) neighbour = std::max(neighbour, ice_[i - 1]);
        if (col + 1 < cols) neighbour = std::max(neighbour, ice_[i + 1]);
        if (row > 0) neighbour = std::max(neighbour, ice_[i - cols]);
        if (row + 1 < rows) neighbour = std::max(neighbour, ice_[i + cols]);
        seeded = neighbour > 0.45f;
      }
      if (seeded) grown = std::min(target, ice + (target + 0.4f) * speed * 0.22f * elapsed);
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
  const float pieces = std::clamp(std::ceil(path / (0.5f * radius)), 1.0f, 8.0f);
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
        ice_[i] *= 0.25f + 0.75f * d / radius;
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
