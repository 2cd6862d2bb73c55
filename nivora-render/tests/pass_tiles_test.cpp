// Which parts of the layer a full-screen pass is drawn over: tiles an occluder
// hides or where the pass's data draws nothing are left out, the occluders and
// rects each rectangle lists are the ones that can reach it.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "nivora/core/shader_contract.h"
#include "nivora/render/pass_tiles.h"

namespace nivora::render {
namespace {

// The cases are laid out for 32-pixel tiles.
static_assert(PASS_TILE_PIXELS == 32);
constexpr float T = static_cast<float>(PASS_TILE_PIXELS);
constexpr std::uint32_t WIDTH = 128;
constexpr std::uint32_t HEIGHT = 96;  // 4 × 3 tiles

std::vector<PassTile> plan(const FrameOutput& frame, std::uint32_t width = WIDTH, std::uint32_t height = HEIGHT) {
  std::vector<PassTile> tiles;
  plan_pass_tiles(frame, width, height, 1.0f, tiles);
  return tiles;
}

// The tiles a plan draws over, as "column,row" of each tile.
std::vector<std::string> tiles_drawn(const std::vector<PassTile>& tiles) {
  std::vector<std::string> drawn;
  for (const PassTile& t : tiles) {
    for (float x = t.x; x < t.x + t.width; x += T) {
      drawn.push_back(std::to_string(static_cast<int>(x / T)) + "," + std::to_string(static_cast<int>(t.y / T)));
    }
  }
  return drawn;
}

// A frost or mist frame with a grid of 8-pixel cells, all `value`.
FrameOutput grid_frame(std::uint8_t pass, std::uint8_t value) {
  FrameOutput frame;
  frame.pass = pass;
  frame.params[frame_param::frost::CELL] = 8.0f;
  frame.grid_cols = WIDTH / 8;
  frame.grid_rows = HEIGHT / 8;
  frame.grid.assign(std::size_t{frame.grid_cols} * frame.grid_rows, value);
  return frame;
}

void set_cell(FrameOutput& frame, std::uint32_t col, std::uint32_t row, std::uint8_t value) {
  frame.grid[std::size_t{row} * frame.grid_cols + col] = value;
}

TEST(PassTiles, FrameWithoutPassHasNoTilesAndOneWithoutDataToJudgeByHasAllOfThemARectangleARow) {
  EXPECT_TRUE(plan(FrameOutput{}).empty());
  FrameOutput frost;
  frost.pass = PASS_FROST;  // no grid
  const auto tiles = plan(frost, 125, 65);
  ASSERT_EQ(tiles.size(), 3u);
  for (const PassTile& t : tiles) {
    EXPECT_EQ(t.x, 0.0f);
    EXPECT_EQ(t.width, 125.0f) << "the last column stops at the layer's edge";
  }
  EXPECT_EQ(tiles[2].y, 64.0f);
  EXPECT_EQ(tiles[2].height, 1.0f);
}

TEST(PassTiles, HiddenTilesAreLeftOutAndEachTileListsTheOccludersThatTouchIt) {
  FrameOutput frame;
  frame.pass = PASS_FROST;
  frame.occluder_radius = 4.0f;
  frame.occluders = {
      {20.0f, 20.0f, 65.0f, 65.0f},  // hides tile 1,1 whole, reaches the first three columns
      {125.0f, 0.0f, 50.0f, 5.0f},   // reaches tile 3,0 only
  };
  const auto tiles = plan(frame);
  const std::vector<std::string> expected{"0,0", "1,0", "2,0", "3,0", "0,1", "2,1", "3,1", "0,2", "1,2", "2,2", "3,2"};
  EXPECT_EQ(tiles_drawn(tiles), expected);
  for (const PassTile& t : tiles) {
    EXPECT_EQ((t.occluders & 1u) != 0, t.x < 3 * T) << t.x << "," << t.y;
    EXPECT_EQ((t.occluders & 2u) != 0, t.y == 0.0f && t.x == 3 * T) << t.x << "," << t.y;
  }
}

TEST(PassTiles, RoundedCornersAndOddOccludersNeverHideATile) {
  struct Case {
    const char* name;
    Rect occluder;
    float radius;
  };
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const Case cases[] = {
      {"the corner's rounding leaves the tile's corner pixels visible", {31.0f, 31.0f, 34.0f, 34.0f}, 8.0f},
      {"flush with the tile: its edge pixels are half covered", {32.0f, 32.0f, 32.0f, 32.0f}, 0.0f},
      {"inverted", {64.0f, 64.0f, -32.0f, -32.0f}, 0.0f},
      {"not a number", {nan, 0.0f, 512.0f, 512.0f}, 0.0f},
  };
  for (const Case& c : cases) {
    FrameOutput frame;
    frame.pass = PASS_MIST;
    frame.occluder_radius = c.radius;
    frame.occluders = {c.occluder};
    EXPECT_EQ(tiles_drawn(plan(frame)).size(), 12u) << c.name;
  }
  FrameOutput covering;
  covering.pass = PASS_MIST;
  covering.occluder_radius = 8.0f;
  covering.occluders = {{-20.0f, -20.0f, 400.0f, 400.0f}};
  EXPECT_TRUE(plan(covering).empty()) << "an occluder over the whole layer hides it all";
}

TEST(PassTiles, OnlyTheFirstThirtyTwoOccludersReachTheShaderAndTheLists) {
  FrameOutput frame;
  frame.pass = PASS_FROST;
  frame.occluders.assign(40, Rect{10.0f, 10.0f, 4.0f, 4.0f});
  frame.occluders[33] = {-100.0f, -100.0f, 1000.0f, 1000.0f};  // would hide everything
  const auto tiles = plan(frame);
  ASSERT_FALSE(tiles.empty());
  EXPECT_EQ(tiles.front().occluders, 0xFFFF'FFFFu);
}

TEST(PassTiles, FrostAndMistAreDrawnOnlyWhereTheirGridCanReachTheirThreshold) {
  struct Case {
    const char* name;
    std::uint8_t pass;
    std::uint8_t below;  // a value the pass never draws from
    std::uint8_t at;     // a value it may draw from, filtered
  };
  const Case cases[] = {
      {"frost", PASS_FROST, 5, static_cast<std::uint8_t>(std::ceil(pass_reach::FROST_MIN_ICE * 255.0f))},
      {"mist", PASS_MIST, 1, static_cast<std::uint8_t>(std::ceil(pass_reach::MIST_THINNEST_FOG * 255.0f))},
  };
  for (const Case& c : cases) {
    FrameOutput frame = grid_frame(c.pass, c.below);
    EXPECT_TRUE(plan(frame).empty()) << c.name;
    // Cell 8,6 lies in tile 2,1 (pixels 64..72, 48..56); filtering reaches a
    // cell further, so tile 1,1 (to the left) is drawn too, no others.
    set_cell(frame, 8, 6, c.at);
    EXPECT_EQ(tiles_drawn(plan(frame)), (std::vector<std::string>{"1,1", "2,1"})) << c.name;
    // The last cell reaches the tile at the layer's corner only.
    frame = grid_frame(c.pass, c.below);
    set_cell(frame, frame.grid_cols - 1, frame.grid_rows - 1, c.at);
    EXPECT_EQ(tiles_drawn(plan(frame)), (std::vector<std::string>{"3,2"})) << c.name;
  }
}

TEST(PassTiles, TideIsDrawnOnlyUpToItsWaterAndSandPlusTheFoamLine) {
  FrameOutput frame;
  frame.pass = PASS_TIDE;
  frame.params[frame_param::tide::BAND] = 75.0f;
  frame.params[frame_param::tide::SPACING] = 16.0f;
  frame.grid_cols = WIDTH / 16 + 1;
  frame.grid_rows = tide_grid::ROWS;
  frame.grid.assign(std::size_t{frame.grid_cols} * frame.grid_rows, 0);
  EXPECT_EQ(tiles_drawn(plan(frame)), (std::vector<std::string>{"0,2", "1,2", "2,2", "3,2"}))
      << "a flat beach still has its soft edge and foam at the bottom";
  // Water 0.6 of the band (45 px, up to y = 51) in the column at x = 0: its foam
  // line reaches tile row 1 over the first tile only (the next reads columns 2 on).
  frame.grid[tide_grid::WATER_ROW * frame.grid_cols] = 153;
  EXPECT_EQ(tiles_drawn(plan(frame)), (std::vector<std::string>{"0,1", "0,2", "1,2", "2,2", "3,2"}));
  frame.grid.resize(3);  // a grid that does not match: the whole band
  EXPECT_EQ(tiles_drawn(plan(frame)).size(), 12u);
}

TEST(PassTiles, AuroraIsDrawnInTheSkyAndNearTheTopsOfTheRectsThatGlow) {
  FrameOutput frame;
  frame.pass = PASS_AURORA;
  frame.occluder_radius = 8.0f;
  const std::uint32_t width = 512;
  const std::uint32_t height = 320;  // the sky ends at 224: tile rows 0..7
  const auto sky_only = plan(frame, width, height);
  ASSERT_FALSE(sky_only.empty());
  EXPECT_EQ(sky_only.back().y, 224.0f) << "the row the sky's edge crosses";
  // A window low on the layer glows 144 pixels around its top edge (columns 0..5
  // of 16, rows 2 on), and no further down than its top corners and some (row 8).
  frame.rects = {{0.0f, 240.0f, 20.0f, 100.0f}};
  const auto tiles = plan(frame, width, height);
  std::vector<std::string> below_sky;
  for (const std::string& t : tiles_drawn(tiles)) {
    if (t.back() >= '8') below_sky.push_back(t);
  }
  EXPECT_EQ(below_sky, (std::vector<std::string>{"0,8", "1,8", "2,8", "3,8", "4,8", "5,8"}));
  for (const PassTile& t : tiles) {
    EXPECT_EQ(t.rects, t.x < 6 * T && t.y >= 2 * T && t.y < 9 * T ? 1u : 0u) << t.x << "," << t.y;
  }
}

}  // namespace
}  // namespace nivora::render
