#include "nivora/tray/icon_image.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace nivora::tray {
namespace {

constexpr double HEAD_X = 16.0;
constexpr double HEAD_Y = 13.76;
constexpr double RING_RADIUS = 10.88;
constexpr double TUFT_HALF_WIDTH = 1.92;
constexpr double SPOKE_COUNT = 16.0;
constexpr double SPOKE_CORE = 0.8;
constexpr double SPOKE_FADE = 1.12;
constexpr double CENTRE_RADIUS = 2.24;
constexpr double CENTRE_FADE = 0.96;
constexpr double STEM_BOTTOM = 31.04;
constexpr double STEM_HALF_WIDTH = 0.64;
constexpr double STEM_FADE = 0.96;
constexpr double BADGE_RADIUS = 16.0;

double clamp01(double v) { return std::clamp(v, 0.0, 1.0); }

// Coverage of the white seed head (spokes, tufts, centre and stem) at a pixel centre.
double seed_head(double px, double py) {
  const double dx = px - HEAD_X;
  const double dy = py - HEAD_Y;
  const double r = std::hypot(dx, dy);
  const double theta = std::atan2(dy, dx);
  const double spoke_step = 2.0 * std::numbers::pi / SPOKE_COUNT;
  const double c = std::abs(std::sin(theta - std::round(theta / spoke_step) * spoke_step)) * r;

  double a = 0.0;
  if (r < RING_RADIUS) {
    a = std::sqrt(r / RING_RADIUS) * clamp01(1.0 - std::max(c - SPOKE_CORE, 0.0) / SPOKE_FADE);
  }
  const double from_ring = std::abs(r - RING_RADIUS);
  if (from_ring < TUFT_HALF_WIDTH) {
    a = std::max(a, (1.0 - from_ring / TUFT_HALF_WIDTH) * (1.0 - std::min(c / TUFT_HALF_WIDTH, 1.0)));
  }
  a = std::max(a, clamp01(1.0 - std::max(r - CENTRE_RADIUS, 0.0) / CENTRE_FADE));
  if (py > HEAD_Y && py < STEM_BOTTOM) {
    a = std::max(a, clamp01(1.0 - std::max(std::abs(dx) - STEM_HALF_WIDTH, 0.0) / STEM_FADE));
  }
  return std::min(a, 1.0);
}

std::uint8_t to_byte(double v) { return static_cast<std::uint8_t>(clamp01(v) * 255.0); }

}  // namespace

IconImage make_icon_image() {
  IconImage image{};
  for (int y = 0; y < ICON_SIZE; ++y) {
    const double row = static_cast<double>(y) / ICON_SIZE;
    const double badge[3] = {0.42 + row * 0.35, 0.36 + row * 0.15, 0.78 + row * 0.05};
    for (int x = 0; x < ICON_SIZE; ++x) {
      const double px = x + 0.5;
      const double py = y + 0.5;
      const double m = to_byte(seed_head(px, py)) / 255.0;
      const double coverage = clamp01(BADGE_RADIUS - std::hypot(px - BADGE_RADIUS, py - BADGE_RADIUS));
      std::uint8_t* out = &image[static_cast<std::size_t>((y * ICON_SIZE + x) * 4)];
      for (int ch = 0; ch < 3; ++ch) out[ch] = to_byte(badge[ch] * (1.0 - m) + m);
      out[3] = to_byte(coverage);
    }
  }
  return image;
}

}  // namespace nivora::tray
