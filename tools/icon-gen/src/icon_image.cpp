#include "icon_image.h"

#include <algorithm>
#include <cmath>

namespace nivora::icon {

namespace {

// The drawing's own grid; every length below is in its pixels.
constexpr double GRID = 32.0;
constexpr double PI = 3.14159265358979323846;

constexpr double HEAD_X = 16.0;
constexpr double HEAD_Y = 13.76;
constexpr int SPOKES = 16;
constexpr double RING_RADIUS = 10.88;
constexpr double SPOKE_HALF_WIDTH = 0.8;
constexpr double SPOKE_FADE = 1.12;
constexpr double TUFT_HALF_WIDTH = 1.92;
constexpr double CENTRE_RADIUS = 2.24;
constexpr double CENTRE_FADE = 0.96;
constexpr double STEM_BOTTOM = 31.04;
constexpr double STEM_HALF_WIDTH = 0.64;
constexpr double STEM_FADE = 0.96;

constexpr double BADGE_RADIUS = 16.0;
constexpr double BADGE_TOP[3] = {0.42, 0.36, 0.78};
constexpr double BADGE_GRADIENT[3] = {0.35, 0.15, 0.05};

double clamp01(double value) { return std::clamp(value, 0.0, 1.0); }

// Coverage of the white seed head (spokes, tufts on the ring, centre, stem) at a
// point of the grid, quantised to a byte as the tray icon is.
double seed_head(double px, double py) {
  const double dx = px - HEAD_X;
  const double dy = py - HEAD_Y;
  const double r = std::sqrt(dx * dx + dy * dy);
  const double theta = std::atan2(dy, dx);
  const double step = 2.0 * PI / SPOKES;
  const double to_spoke = std::abs(std::sin(theta - std::round(theta / step) * step)) * r;

  double a = 0.0;
  if (r < RING_RADIUS)
    a = std::sqrt(r / RING_RADIUS) * clamp01(1.0 - std::max(to_spoke - SPOKE_HALF_WIDTH, 0.0) / SPOKE_FADE);
  const double from_ring = std::abs(r - RING_RADIUS);
  if (from_ring < TUFT_HALF_WIDTH)
    a = std::max(a, (1.0 - from_ring / TUFT_HALF_WIDTH) * (1.0 - std::min(to_spoke / TUFT_HALF_WIDTH, 1.0)));
  a = std::max(a, clamp01(1.0 - std::max(r - CENTRE_RADIUS, 0.0) / CENTRE_FADE));
  if (py > HEAD_Y && py < STEM_BOTTOM)
    a = std::max(a, clamp01(1.0 - std::max(std::abs(dx) - STEM_HALF_WIDTH, 0.0) / STEM_FADE));
  const double byte = std::floor(std::min(a, 1.0) * 255.0);
  return byte / 255.0;
}

std::uint8_t to_byte(double value) { return static_cast<std::uint8_t>(std::floor(clamp01(value) * 255.0)); }

}  // namespace

std::vector<std::uint8_t> badge_image(int size) {
  std::vector<std::uint8_t> rgba(static_cast<std::size_t>(size) * static_cast<std::size_t>(size) * 4);
  const double to_grid = GRID / size;
  for (int y = 0; y < size; ++y) {
    const double row = y * to_grid;
    for (int x = 0; x < size; ++x) {
      const double px = (x + 0.5) * to_grid;
      const double py = (y + 0.5) * to_grid;
      const double m = seed_head(px, py);
      const double alpha = clamp01(BADGE_RADIUS - std::hypot(px - GRID / 2, py - GRID / 2));
      std::uint8_t* pixel = &rgba[(static_cast<std::size_t>(y) * size + x) * 4];
      for (int c = 0; c < 3; ++c) {
        const double badge = BADGE_TOP[c] + (row / GRID) * BADGE_GRADIENT[c];
        pixel[c] = to_byte(badge * (1.0 - m) + m);
      }
      pixel[3] = to_byte(alpha);
    }
  }
  return rgba;
}

}  // namespace nivora::icon
