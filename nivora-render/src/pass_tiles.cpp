#include "nivora/render/pass_tiles.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <span>

#include "nivora/core/shader_contract.h"

namespace nivora::render {
namespace {

// A tile's pixels, corner to corner (pixel centres lie half a pixel inside).
struct Box {
  float x0, y0, x1, y1;
};

// The occluder walk skips an occluder more than half a pixel clear of a pixel;
// one pixel leaves room for rounding.
constexpr float OCCLUDER_NEAR_MARGIN = 1.0f;
// A pixel counts as hidden this far inside an occluder's rounded edge (the
// program's coverage falls to zero half a pixel inside; the rest is for rounding).
constexpr float HIDDEN_DEPTH = 1.0f;
// A filtered field read at the last pixel of a grid value reaches one texel
// into the neighbour's; a pass's thresholds are compared one 8-bit step low.
constexpr float GRID_STEP = 1.0f / 255.0f;

// False unless the comparison says so: a NaN side keeps the rectangle near.
bool apart(const Box& b, const Rect& r, float margin) {
  return r.w >= 0.0f && r.h >= 0.0f &&
         (b.x1 < r.x - margin || b.y1 < r.y - margin || b.x0 > r.x + r.w + margin || b.y0 > r.y + r.h + margin);
}

// True when every pixel of the box lies deep inside the occluder's rounded
// rectangle: inside it by HIDDEN_DEPTH along one axis, and past the corner
// rounding along the other.
bool hidden_by(const Box& b, const Rect& r, float radius) {
  const float rad = std::max(std::min({radius, 0.5f * r.w, 0.5f * r.h}), 0.0f);
  const auto inside = [&](float inset_x, float inset_y) {
    return b.x0 >= r.x + inset_x && b.x1 <= r.x + r.w - inset_x && b.y0 >= r.y + inset_y &&
           b.y1 <= r.y + r.h - inset_y;
  };
  return inside(HIDDEN_DEPTH, rad + HIDDEN_DEPTH) || inside(rad + HIDDEN_DEPTH, HIDDEN_DEPTH);
}

std::size_t shader_count(std::size_t n) { return std::min(n, MAX_SHADER_RECTS); }

struct Occlusion {
  bool hidden = false;
  std::uint32_t near = 0;
};

Occlusion occlusion(const Box& b, const FrameOutput& frame) {
  Occlusion o;
  const std::span occluders(frame.occluders.data(), shader_count(frame.occluders.size()));
  for (std::size_t k = 0; k < occluders.size(); ++k) {
    if (hidden_by(b, occluders[k], frame.occluder_radius)) return {true, 0};
    if (!apart(b, occluders[k], OCCLUDER_NEAR_MARGIN)) o.near |= 1u << k;
  }
  return o;
}

bool grid_matches(const FrameOutput& frame) {
  return frame.grid_cols > 0 && frame.grid_rows > 0 &&
         frame.grid.size() == std::uint64_t{frame.grid_cols} * frame.grid_rows;
}

// The grid texels whose filtered value reaches pixel centres from `lo` to `hi`
// along one axis, where texel i's centre lies at (i + 0.5) * spacing.
struct TexelRange {
  std::uint32_t first, last;
};
TexelRange texels_near(float lo, float hi, float spacing, std::uint32_t count) {
  const auto clamp_index = [&](float i) {
    return static_cast<std::uint32_t>(std::clamp(i, 0.0f, static_cast<float>(count - 1)));
  };
  return {clamp_index(std::floor(lo / spacing) - 1.0f), clamp_index(std::floor(hi / spacing) + 1.0f)};
}

// The largest grid value near the box, for a grid of square cells `cell` pixels
// wide laid from the top-left corner.
float grid_peak(const FrameOutput& frame, const Box& b, float cell) {
  const TexelRange cols = texels_near(b.x0, b.x1, cell, frame.grid_cols);
  const TexelRange rows = texels_near(b.y0, b.y1, cell, frame.grid_rows);
  std::uint8_t peak = 0;
  for (std::uint32_t row = rows.first; row <= rows.last; ++row) {
    const auto line = std::span(frame.grid).subspan(std::size_t{row} * frame.grid_cols, frame.grid_cols);
    for (std::uint32_t col = cols.first; col <= cols.last; ++col) peak = std::max(peak, line[col]);
  }
  return static_cast<float>(peak) / 255.0f;
}

bool valid_size(float pixels) { return std::isfinite(pixels) && pixels > 0.0f; }

// Frost and mist: a grid of amounts, nothing drawn below `threshold`; the cell
// size in pixels is in the params slot `cell_slot`.
bool grid_field_reaches(const FrameOutput& frame, const Box& b, std::size_t cell_slot, float threshold) {
  const float cell = frame.params[cell_slot];
  if (!grid_matches(frame) || !valid_size(cell)) return true;
  return grid_peak(frame, b, cell) >= threshold - GRID_STEP;
}

// Tide: water and sand rise from the bottom edge, each at most the band high; the
// foam line reaches a little above the water, the sand's soft edge a pixel.
bool tide_reaches(const FrameOutput& frame, const Box& b, float layer_height, float scale) {
  const float band = frame.params[frame_param::tide::BAND];
  const float spacing = frame.params[frame_param::tide::SPACING];
  const float above_water = std::max(pass_reach::TIDE_SURFACE_REACH * scale, 1.0f) + 1.0f;
  float reach = band;
  if (grid_matches(frame) && frame.grid_rows == tide_grid::ROWS && valid_size(spacing)) {
    // Grid column i lies at pixel x = i * spacing.
    const TexelRange cols = texels_near(b.x0, b.x1, spacing, frame.grid_cols);
    std::uint8_t water = 0;
    std::uint8_t sand = 0;
    for (std::uint32_t col = cols.first; col <= cols.last; ++col) {
      water = std::max(water, frame.grid[std::size_t{tide_grid::WATER_ROW} * frame.grid_cols + col]);
      sand = std::max(sand, frame.grid[std::size_t{tide_grid::SAND_ROW} * frame.grid_cols + col]);
    }
    reach = std::min(band, static_cast<float>(std::max(water, sand)) / 255.0f * band + 1.0f);
  }
  // Not `b.y1 <= ...`: a band that is NaN keeps every tile.
  return !(b.y1 <= layer_height - reach - above_water);
}

// Aurora: the rects whose glow may reach the box.
std::uint32_t glowing_rects(const FrameOutput& frame, const Box& b, float scale) {
  std::uint32_t near = 0;
  const std::span rects(frame.rects.data(), shader_count(frame.rects.size()));
  const float reach = pass_reach::AURORA_GLOW_REACH * scale;
  const float drop = std::max(frame.occluder_radius, 0.0f) + pass_reach::AURORA_GLOW_DROP * scale + 1.0f;
  for (std::size_t k = 0; k < rects.size(); ++k) {
    if (apart(b, rects[k], reach + OCCLUDER_NEAR_MARGIN) || b.y0 >= rects[k].y + drop) continue;
    near |= 1u << k;
  }
  return near;
}

// The tile at b, or nothing (false) where the pass draws nothing.
bool plan_tile(const FrameOutput& frame, const Box& b, float layer_height, float scale, PassTile& tile) {
  const Occlusion o = occlusion(b, frame);
  if (o.hidden) return false;
  tile = {b.x0, b.y0, b.x1 - b.x0, b.y1 - b.y0, o.near, 0};
  switch (frame.pass) {
    case PASS_FROST: return grid_field_reaches(frame, b, frame_param::frost::CELL, pass_reach::FROST_MIN_ICE);
    case PASS_MIST: return grid_field_reaches(frame, b, frame_param::mist::CELL, pass_reach::MIST_THINNEST_FOG);
    case PASS_TIDE: return tide_reaches(frame, b, layer_height, scale);
    case PASS_AURORA:
      tile.rects = glowing_rects(frame, b, scale);
      return tile.rects != 0 || !(b.y0 >= pass_reach::AURORA_SKY_SHARE * layer_height + 1.0f);
    default: return true;
  }
}

}  // namespace

void plan_pass_tiles(const FrameOutput& frame, std::uint32_t width, std::uint32_t height, float scale,
                     std::vector<PassTile>& tiles) {
  tiles.clear();
  if (frame.pass == PASS_NONE) return;
  const auto layer_height = static_cast<float>(height);
  for (std::uint32_t y = 0; y < height; y += PASS_TILE_PIXELS) {
    bool row_open = false;  // the last tile kept is this row's and ends where the next begins
    for (std::uint32_t x = 0; x < width; x += PASS_TILE_PIXELS) {
      const Box b{static_cast<float>(x), static_cast<float>(y), static_cast<float>(std::min(x + PASS_TILE_PIXELS, width)),
                  static_cast<float>(std::min(y + PASS_TILE_PIXELS, height))};
      PassTile tile;
      if (!plan_tile(frame, b, layer_height, scale, tile)) {
        row_open = false;
        continue;
      }
      if (row_open && tiles.back().occluders == tile.occluders && tiles.back().rects == tile.rects) {
        tiles.back().width += tile.width;
      } else {
        tiles.push_back(tile);
      }
      row_open = true;
    }
  }
}

gpu::InstanceBufferLayout pass_tile_layout() {
  using gpu::VertexFormat;
  namespace at = tile_attribute;
  return {static_cast<std::uint32_t>(sizeof(PassTile)),
          {
              {at::RECT, VertexFormat::float32x4, offsetof(PassTile, x)},
              {at::OCCLUDERS, VertexFormat::uint32, offsetof(PassTile, occluders)},
              {at::RECTS, VertexFormat::uint32, offsetof(PassTile, rects)},
          }};
}

}  // namespace nivora::render
