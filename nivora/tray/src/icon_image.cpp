#include "nivora/tray/icon_image.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace nivora::tray {
namespace {

// The drawing's coordinates: a square of DESIGN_SIZE units, y downwards.
constexpr double DESIGN_SIZE = 32.0;
constexpr double BADGE_CENTRE = 16.0;
constexpr double BADGE_RADIUS = 16.0;
constexpr double HEAD_X = 16.0;
constexpr double HEAD_Y = 13.76;
constexpr double RING_RADIUS = 10.88;  // where the spokes end in tufts
constexpr int SPOKE_COUNT = 16;
// Below this size sixteen spokes run together: half of them are drawn, a pixel wide at least.
constexpr int FEW_SPOKES_BELOW = 24;
constexpr double SPOKE_HALF_WIDTH = 0.75;
constexpr double TUFT_RADIUS = 1.45;
constexpr double CENTRE_RADIUS = 2.7;
constexpr double STEM_BOTTOM = 31.04;
constexpr double STEM_HALF_WIDTH = 1.0;
// Spokes fade towards the centre, as thin seeds seen against the light.
constexpr double SPOKE_INNER_OPACITY = 0.35;
// Samples per pixel along each axis; with each sample's own edge ramp this keeps
// lines thinner than a pixel at their true weight in small icons.
constexpr int SAMPLES = 4;
// The badge's colour at the top and at the bottom (linear blend in between).
constexpr double BADGE_TOP[3] = {0.42, 0.36, 0.78};
constexpr double BADGE_BOTTOM[3] = {0.77, 0.51, 0.83};

struct Point {
  double x, y;
};

double clamp01(double v) { return std::clamp(v, 0.0, 1.0); }

// Distance from p to the segment a..b.
double segment_distance(Point p, Point a, Point b) {
  const double bx = b.x - a.x, by = b.y - a.y;
  const double t = clamp01(((p.x - a.x) * bx + (p.y - a.y) * by) / (bx * bx + by * by));
  return std::hypot(p.x - (a.x + t * bx), p.y - (a.y + t * by));
}

// How much of a sample lies inside a shape whose signed distance (negative inside) is
// `distance` units, for samples `units_per_sample` apart: a ramp one sample wide.
double coverage(double distance, double units_per_sample) { return clamp01(0.5 - distance / units_per_sample); }

// The drawing as laid out for one size.
struct Layout {
  double head_x;  // the stem's axis, on pixel edges or centres so that the stem is sharp
  double stem_half_width;
  int spokes;
  double spoke_half_width;
};

Layout layout_for(int size) {
  const double units_per_pixel = DESIGN_SIZE / size;
  const double stem_pixels = std::max(1.0, std::round(2.0 * STEM_HALF_WIDTH / units_per_pixel));
  const double stem_left = std::round(HEAD_X / units_per_pixel - stem_pixels / 2.0);
  Layout layout{(stem_left + stem_pixels / 2.0) * units_per_pixel, stem_pixels * units_per_pixel / 2.0, SPOKE_COUNT,
                SPOKE_HALF_WIDTH};
  if (size < FEW_SPOKES_BELOW) {
    layout.spokes = SPOKE_COUNT / 2;
    layout.spoke_half_width = std::max(SPOKE_HALF_WIDTH, 0.5 * units_per_pixel);
  }
  return layout;
}

// The seed head's opacity at a point: spokes, their tufts, the centre and the stem.
double seed_head(Point p, const Layout& layout, double units_per_sample) {
  const double dx = p.x - layout.head_x, dy = p.y - HEAD_Y;
  const Point head{layout.head_x, HEAD_Y};
  const double step = 2.0 * std::numbers::pi / layout.spokes;
  const long nearest = std::lround(std::atan2(dy, dx) / step);
  // The spoke straight down would lie on the stem.
  const bool on_stem = nearest == layout.spokes / 4;
  double spoke = 0.0;
  double tuft = 0.0;
  if (!on_stem) {
    const double angle = static_cast<double>(nearest) * step;
    const Point tip{head.x + RING_RADIUS * std::cos(angle), head.y + RING_RADIUS * std::sin(angle)};
    const double along = clamp01((dx * std::cos(angle) + dy * std::sin(angle)) / RING_RADIUS);
    spoke = coverage(segment_distance(p, head, tip) - layout.spoke_half_width, units_per_sample) *
            (SPOKE_INNER_OPACITY + (1.0 - SPOKE_INNER_OPACITY) * along);
    tuft = coverage(std::hypot(p.x - tip.x, p.y - tip.y) - TUFT_RADIUS, units_per_sample);
  }
  const double centre = coverage(std::hypot(dx, dy) - CENTRE_RADIUS, units_per_sample);
  const double stem =
      coverage(segment_distance(p, head, {head.x, STEM_BOTTOM}) - layout.stem_half_width, units_per_sample);
  return std::max({spoke, tuft, centre, stem});
}

std::uint8_t to_byte(double v) { return static_cast<std::uint8_t>(std::lround(clamp01(v) * 255.0)); }

}  // namespace

IconPicture draw_icon(int size) {
  size = std::clamp(size, MIN_ICON_SIZE, MAX_ICON_SIZE);
  IconPicture picture{size, std::vector<std::uint8_t>(static_cast<std::size_t>(size) * size * 4)};
  const double units_per_pixel = DESIGN_SIZE / size;
  const double units_per_sample = units_per_pixel / SAMPLES;
  const Layout layout = layout_for(size);
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      // Premultiplied sums over the pixel's samples: white seed over the badge's colour.
      double colour[3] = {0.0, 0.0, 0.0};
      double alpha = 0.0;
      for (int sy = 0; sy < SAMPLES; ++sy) {
        for (int sx = 0; sx < SAMPLES; ++sx) {
          const Point p{(x + (sx + 0.5) / SAMPLES) * units_per_pixel, (y + (sy + 0.5) / SAMPLES) * units_per_pixel};
          const double badge =
              coverage(std::hypot(p.x - BADGE_CENTRE, p.y - BADGE_CENTRE) - BADGE_RADIUS, units_per_sample);
          if (badge <= 0.0) continue;
          const double seed = seed_head(p, layout, units_per_sample);
          const double row = p.y / DESIGN_SIZE;
          for (int c = 0; c < 3; ++c) {
            const double violet = BADGE_TOP[c] + (BADGE_BOTTOM[c] - BADGE_TOP[c]) * row;
            colour[c] += badge * (violet * (1.0 - seed) + seed);
          }
          alpha += badge;
        }
      }
      std::uint8_t* out = &picture.rgba[(static_cast<std::size_t>(y) * size + x) * 4];
      for (int c = 0; c < 3; ++c) out[c] = alpha > 0.0 ? to_byte(colour[c] / alpha) : 0;
      out[3] = to_byte(alpha / (SAMPLES * SAMPLES));
    }
  }
  return picture;
}

}  // namespace nivora::tray
