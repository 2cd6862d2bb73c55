// The fog and frost grids on the layer: cell (c, r) covers the same square of
// pixels the effect gave it, whatever the layer's size, so the last column and row
// reach past the right and bottom edges instead of the whole grid being stretched.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>

#include "nivora/core/grid.h"
#include "nivora/core/shader_contract.h"
#include "shared_studio.h"

namespace nivora::preview {
namespace {

Studio* studio() { return shared_studio(); }

// A grid of `fill`, with its last column and last row empty when asked.
FrameOutput grid_frame(std::uint8_t pass, std::uint32_t cols, std::uint32_t rows, float cell, std::uint8_t fill,
                       bool empty_edges) {
  FrameOutput frame;
  frame.pass = pass;
  frame.params[0] = 1.0f;
  frame.params[1] = cell;
  frame.occluders.push_back({});
  frame.grid_cols = cols;
  frame.grid_rows = rows;
  frame.grid.assign(std::size_t{cols} * rows, fill);
  if (empty_edges) {
    for (std::uint32_t r = 0; r < rows; ++r) frame.grid[std::size_t{r} * cols + cols - 1] = 0;
    for (std::uint32_t c = 0; c < cols; ++c) frame.grid[std::size_t{rows - 1} * cols + c] = 0;
  }
  return frame;
}

// Pixels whose drawing differs between the two renders (any channel), and pixels
// drawn at all in `edged`, counted in a box of pixel centres.
struct Box {
  float x0, y0, x1, y1;
};

int differing(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b, std::uint32_t width,
              std::uint32_t height, const Box& box) {
  int n = 0;
  for (std::uint32_t y = 0; y < height; ++y) {
    for (std::uint32_t x = 0; x < width; ++x) {
      const float cx = static_cast<float>(x) + 0.5f;
      const float cy = static_cast<float>(y) + 0.5f;
      if (cx < box.x0 || cx > box.x1 || cy < box.y0 || cy > box.y1) continue;
      const std::size_t p = (std::size_t{y} * width + x) * 4;
      for (std::size_t ch = 0; ch < 4; ++ch) {
        if (a[p + ch] == b[p + ch]) continue;
        ++n;
        break;
      }
    }
  }
  return n;
}

TEST(GridMapping, CellsCoverTheirOwnPixelsAtAnyLayerSize) {
  ASSERT_NE(studio(), nullptr) << "headless OpenGL (EGL on Mesa) could not start";
  struct Case {
    const char* name;
    std::uint8_t pass;
    std::uint32_t width, height;
    float scale;
    float logical_cell;
    std::uint8_t fill;
  };
  const Case cases[] = {
      {"mist at 1366", PASS_MIST, 1366, 200, 1.0f, 16.0f, 160},
      {"mist at 1601", PASS_MIST, 1601, 120, 1.0f, 16.0f, 160},
      {"mist at 3840, 1.5x", PASS_MIST, 3840, 130, 1.5f, 16.0f, 160},
      {"frost at 1366", PASS_FROST, 1366, 200, 1.0f, 8.0f, 255},
      {"frost at 1601", PASS_FROST, 1601, 120, 1.0f, 8.0f, 255},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const float cell = c.logical_cell * c.scale;
    Scene scene;
    scene.width = static_cast<float>(c.width);
    scene.height = static_cast<float>(c.height);
    scene.scale = c.scale;
    const ValueGrid grid(scene.width, scene.height, cell);
    const FrameOutput full = grid_frame(c.pass, grid.cols(), grid.rows(), cell, c.fill, false);
    const FrameOutput edged = grid_frame(c.pass, grid.cols(), grid.rows(), cell, c.fill, true);
    auto with_full = studio()->draw(full, scene, c.width, c.height);
    ASSERT_TRUE(with_full.ok()) << with_full.error();
    const std::vector<std::uint8_t> full_pixels = with_full.value();
    auto with_edges = studio()->draw(edged, scene, c.width, c.height);
    ASSERT_TRUE(with_edges.ok()) << with_edges.error();

    // Filtering blends a cell with its neighbours up to their centres, so the empty
    // last column and row may only change pixels from the last full cells' centres on.
    // The fog is first drawn into a coarser field whose texels are filtered once more,
    // which reaches up to one field texel farther.
    const float reach = c.pass == PASS_MIST ? static_cast<float>(field_spacing::MIST) : 0.0f;
    const float last_full_x = (static_cast<float>(grid.cols()) - 1.5f) * cell - reach;
    const float last_full_y = (static_cast<float>(grid.rows()) - 1.5f) * cell - reach;
    const float w = scene.width;
    const float h = scene.height;
    EXPECT_EQ(differing(with_edges.value(), full_pixels, c.width, c.height,
                        {0, 0, last_full_x - 1.0f, last_full_y - 1.0f}),
              0)
        << "the empty last column or row shows left of x = " << last_full_x << " or above y = " << last_full_y;
    EXPECT_GT(differing(with_edges.value(), full_pixels, c.width, c.height, {last_full_x + 1.0f, 0, w, h}), 0)
        << "the empty last column shows at all";
    EXPECT_GT(differing(with_edges.value(), full_pixels, c.width, c.height, {0, last_full_y + 1.0f, w, h}), 0)
        << "the empty last row shows at all";
  }
}

}  // namespace
}  // namespace nivora::preview
