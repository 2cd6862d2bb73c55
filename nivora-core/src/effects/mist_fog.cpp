#include "nivora/core/effects/mist_fog.h"

#include <algorithm>
#include <cmath>

#include "nivora/core/geom.h"
#include "nivora/core/noise.h"

namespace nivora {
namespace {

// Vertical profile: clear air down to CLEAR_TOP of the height, then rising to the floor.
constexpr float BASE_DENSITY = 0.06f;
constexpr float FLOOR_DENSITY_GAIN = 0.74f;
constexpr float CLEAR_TOP = 0.35f;
// Around and on windows.
constexpr float HALO_CELLS = 5.0f;
constexpr float HALO_DENSITY = 0.78f;
constexpr float POOL_CELLS = 2.0f;
constexpr float POOL_DENSITY = 0.9f;
// Behind a window the fog thins to THIN_KEEP of its value plus THIN_FLOOR: at most
// 0.07 even at the floor, so a window's outline stays clear.
constexpr float THIN_KEEP = 0.05f;
constexpr float THIN_FLOOR = 0.03f;
// Drift: base speed BASE_SPEED ± SPEED_SWING/2 logical pixels per second, per-row factor
// ROW_FACTOR_MIN .. ROW_FACTOR_MIN + ROW_FACTOR_SWING.
constexpr float SPEED_SWING = 14.0f;
constexpr float BASE_SPEED = 12.0f;
constexpr float ROW_FACTOR_SWING = 0.6f;
constexpr float ROW_FACTOR_MIN = 0.7f;
constexpr float ROW_NOISE_STEP = 0.21f;
constexpr std::uint32_t ROW_NOISE_SALT = 0x4D;
constexpr float VERTICAL_MIX = 0.25f;  // per step, of the fog's departure from its targets
constexpr float RELAX_RATE = 0.14f;  // per second: a time constant of about 7 s
constexpr float CLEAR_RATE = 7.0f;   // per second
// The layer scale the fog works with: a scale outside this range (a broken display
// setting) would size cells of nothing or of infinity.
constexpr float MIN_SCALE = 0.25f;
constexpr float MAX_SCALE = 16.0f;

float usable_scale(float scale) { return std::isfinite(scale) ? std::clamp(scale, MIN_SCALE, MAX_SCALE) : 1.0f; }

struct CellSpan {
  std::uint32_t first = 0;
  std::uint32_t end = 0;  // one past the last
};

// Cells floor(a / cell) .. ceil(b / cell) - 1, clipped to [0, n).
CellSpan cells_between(float a, float b, float cell, std::uint32_t n) {
  const float lo = std::floor(a / cell);
  const float hi = std::ceil(b / cell);
  CellSpan span;
  // Written so that a NaN bound gives an empty span instead of an undefined conversion.
  const auto clip = [n](float v) {
    if (!(v > 0.0f)) return 0u;
    return v >= static_cast<float>(n) ? n : static_cast<std::uint32_t>(v);
  };
  span.first = clip(lo);
  span.end = clip(hi);
  if (span.end < span.first) span.end = span.first;
  return span;
}

bool centre_inside(const SceneWindow& w, float x, float y) {
  return w.x <= x && x < w.x + w.w && w.y <= y && y < w.y + w.h;
}

}  // namespace

void FogField::reset(const Scene& scene) {
  scale_ = usable_scale(scene.scale);
  const float cell = CELL * scale_;
  height_ = scene.height;
  density_.resize(scene.width, scene.height, cell);
  target_.resize(scene.width, scene.height, cell);
  scratch_.resize(scene.width, scene.height, cell);
  rebuild_targets(scene);
  std::copy(target_.cells().begin(), target_.cells().end(), density_.cells().begin());
}

void FogField::rebuild_targets(const Scene& scene) {
  const std::uint32_t cols = target_.cols();
  const std::uint32_t rows = target_.rows();
  const float cell = target_.cell();
  for (std::uint32_t r = 0; r < rows; ++r) {
    const float v = std::clamp(target_.centre_y(r) / height_, 0.0f, 1.0f);
    const float t = std::clamp((v - CLEAR_TOP) / (1.0f - CLEAR_TOP), 0.0f, 1.0f);
    const float value = BASE_DENSITY + FLOOR_DENSITY_GAIN * t * t * (3.0f - 2.0f * t);
    const auto row = target_.cells().begin() + static_cast<std::ptrdiff_t>(r) * cols;
    std::fill(row, row + cols, value);
  }

  const float margin = HALO_CELLS * cell;
  const std::size_t shaping = std::min(scene.windows.size(), SHAPING_WINDOWS);
  for (std::size_t i = 0; i < shaping; ++i) {
    const SceneWindow& w = scene.windows[i];
    const CellSpan cspan = cells_between(w.x - margin, w.x + w.w + margin, cell, cols);
    const CellSpan rspan = cells_between(w.y - margin, w.y + w.h + margin, cell, rows);
    for (std::uint32_t r = rspan.first; r < rspan.end; ++r) {
      const float py = target_.centre_y(r);
      for (std::uint32_t c = cspan.first; c < cspan.end; ++c) {
        const float px = target_.centre_x(c);
        const bool hidden = std::any_of(scene.windows.begin(), scene.windows.begin() + static_cast<std::ptrdiff_t>(i),
                                        [&](const SceneWindow& front) { return centre_inside(front, px, py); });
        if (hidden) continue;
        float& value = target_[static_cast<std::size_t>(r) * cols + c];
        if (w.y - POOL_CELLS * cell < py && py < w.y && w.x < px && px < w.x + w.w) {
          value = std::max(value, POOL_DENSITY);
          continue;
        }
        const float d = rounded_rect_distance({px, py}, w.rect(), scene.corner_radius);
        if (d < 0.0f) {
          value = std::min(value, THIN_KEEP * value + THIN_FLOOR);
        } else {
          value = std::max(value, HALO_DENSITY * (1.0f - d / margin));
        }
      }
    }
  }
}

// The drift and the smoothing move the fog's departures from its targets (a hole the
// cursor cleared, a halo a window left behind), not the fog itself: moving the whole
// field would smear every pool and halo downwind and upward, and the slow relaxation
// could never bring them back to their density.
void FogField::drift(float dt, float drift_phase, float band_phase, std::uint32_t noise_seed) {
  const std::uint32_t cols = density_.cols();
  const std::uint32_t rows = density_.rows();
  const float cell = density_.cell();
  const float speed = (SPEED_SWING * noise1(drift_phase, noise_seed, 2) + BASE_SPEED) * scale_;
  for (std::uint32_t r = 0; r < rows; ++r) {
    const float row_noise = noise1(band_phase + ROW_NOISE_STEP * static_cast<float>(r), noise_seed ^ ROW_NOISE_SALT, 2);
    const float shift = (ROW_FACTOR_SWING * row_noise + ROW_FACTOR_MIN) * speed * dt / cell;
    const std::size_t base = static_cast<std::size_t>(r) * cols;
    for (std::uint32_t c = 0; c < cols; ++c) {
      const float z = static_cast<float>(c) - shift;
      float departure = 0.0f;  // fresh fog enters from the left edge as its targets want it
      if (z >= 0.0f) {
        const float k = std::floor(z);
        const auto left = std::min(static_cast<std::uint32_t>(k), cols - 1);
        const std::uint32_t right = std::min(left + 1, cols - 1);
        const float a = density_[base + left] - target_[base + left];
        const float b = density_[base + right] - target_[base + right];
        departure = (b - a) * (z - k) + a;
      }
      scratch_[base + c] = departure;
    }
  }
  for (std::uint32_t r = 0; r < rows; ++r) {
    const std::size_t up = static_cast<std::size_t>(r > 0 ? r - 1 : 0) * cols;
    const std::size_t here = static_cast<std::size_t>(r) * cols;
    const std::size_t down = static_cast<std::size_t>(std::min(r + 1, rows - 1)) * cols;
    for (std::uint32_t c = 0; c < cols; ++c) {
      const float s0 = scratch_[here + c];
      const float departure = s0 + VERTICAL_MIX * ((scratch_[up + c] + scratch_[down + c]) / 2.0f - s0);
      // A hole or a halo carried over fog of another density must not leave 0..1.
      density_[here + c] = std::clamp(target_[here + c] + departure, 0.0f, 1.0f);
    }
  }
}

void FogField::relax(float dt) {
  const float pull = 1.0f - std::exp(-RELAX_RATE * dt);
  const std::size_t n = density_.size();
  for (std::size_t i = 0; i < n; ++i) density_[i] += (target_[i] - density_[i]) * pull;
}

void FogField::clear_around(Vec2 cursor, float radius, float dt) {
  const float cell = density_.cell();
  const CellSpan cspan = cells_between(cursor.x - radius, cursor.x + radius, cell, density_.cols());
  const CellSpan rspan = cells_between(cursor.y - radius, cursor.y + radius, cell, density_.rows());
  const float rate = std::min(CLEAR_RATE * dt, 1.0f);
  for (std::uint32_t r = rspan.first; r < rspan.end; ++r) {
    const float dy = density_.centre_y(r) - cursor.y;
    for (std::uint32_t c = cspan.first; c < cspan.end; ++c) {
      const float dx = density_.centre_x(c) - cursor.x;
      const float d = std::sqrt(dx * dx + dy * dy);
      if (!(d < radius)) continue;
      density_[static_cast<std::size_t>(r) * density_.cols() + c] *= 1.0f - (1.0f - d / radius) * rate;
    }
  }
}

void FogField::write_bytes(std::vector<std::uint8_t>& out) const { grid_to_bytes(density_.cells(), out); }

}  // namespace nivora
