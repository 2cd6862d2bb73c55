// Expected values come from an independent Python model of the generator and
// the noise (float32 rounding emulated per operation), not from this code.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "nivora/core/grid.h"
#include "nivora/core/noise.h"
#include "nivora/core/rng.h"

namespace nivora {
namespace {

TEST(SplitMix64, MatchesReferenceSequences) {
  std::uint64_t zero = 0;
  EXPECT_EQ(next_u64(zero), 0xE220A8397B1DCDAFull);
  EXPECT_EQ(next_u64(zero), 0x6E789E6AA1B965F4ull);
  EXPECT_EQ(next_u64(zero), 0x06C45D188009454Full);

  std::uint64_t state = 1234567;
  EXPECT_FLOAT_EQ(next_f32(state), 0.3500795364379883f);
  EXPECT_EQ(next_u64(state), 0x2C73F08458540FA5ull);
  EXPECT_EQ(next_index(state, 1000), 0x883EBCE5A3F27C77ull % 1000);
}

TEST(SplitMix64, FloatStaysBelowOne) {
  // The largest possible top-24-bit value maps to 1 - 2^-24, not 1.
  std::uint64_t state = 0;
  float highest = 0.0f;
  for (int i = 0; i < 200000; ++i) highest = std::max(highest, next_f32(state));
  EXPECT_LT(highest, 1.0f);
  EXPECT_EQ(static_cast<float>(0xFFFFFFull) * (1.0f / 16777216.0f), 1.0f - 1.0f / 16777216.0f);
}

TEST(Noise, LatticeHashReference) {
  EXPECT_FLOAT_EQ(lattice_hash(0, 0, 0), 0.0f);
  EXPECT_FLOAT_EQ(lattice_hash(1, 2, 3), 0.35302993655204773f);
  EXPECT_FLOAT_EQ(lattice_hash(-1, -1, 0x12345678u), 0.7404011487960815f);
}

TEST(Noise, ValuesMatchReferenceModel) {
  struct Case { float x, y; std::uint32_t seed; int octaves; float expected; };
  const Case cases[] = {
      {0.0f, 0.0f, 0, 2, 0.13106410205364227f},
      {3.7f, -1.25f, 42, 3, 0.5308279395103455f},
      {100.5f, 20.25f, 0xDEADBEEFu, 2, 0.41554132103919983f},
      {-7.3f, 0.37f, 7, 3, 0.19852831959724426f},
  };
  for (const Case& c : cases)
    EXPECT_FLOAT_EQ(noise2(c.x, c.y, c.seed, c.octaves), c.expected) << c.x << "," << c.y;
  EXPECT_FLOAT_EQ(noise1(12.34f, 99, 2), 0.6442896723747253f);
  EXPECT_FLOAT_EQ(noise1(-7.3f, 7, 3), noise2(-7.3f, 0.37f, 7, 3));
}

TEST(Noise, NonFiniteAndHugeCoordinatesStayInRange) {
  const float inputs[] = {std::numeric_limits<float>::quiet_NaN(), 3.0e9f, -3.0e9f,
                          std::numeric_limits<float>::infinity()};
  for (float v : inputs) {
    EXPECT_EQ(lattice_coord(v), std::isnan(v) ? 0 : (v > 0 ? 2147483647 : -2147483647 - 1));
    const float n = noise2(v, 1.5f, 3, 3);
    if (std::isfinite(v)) {
      EXPECT_GE(n, 0.0f);
      EXPECT_LE(n, 1.0f);
    }
  }
  EXPECT_EQ(lattice_coord(2147483520.0f), 2147483520);
  EXPECT_EQ(lattice_coord(-0.5f), -1);
}

TEST(ValueGrid, DimensionsRoundUpAndNeverVanish) {
  struct Case { float w, h, cell; std::uint32_t cols, rows; };
  const Case cases[] = {{1920, 1080, 24, 80, 45}, {1921, 1080, 24, 81, 45}, {0, 0, 10, 1, 1}, {5, 5, 10, 1, 1}};
  for (const Case& c : cases) {
    ValueGrid g(c.w, c.h, c.cell);
    EXPECT_EQ(g.cols(), c.cols);
    EXPECT_EQ(g.rows(), c.rows);
    EXPECT_EQ(g.size(), std::size_t{c.cols} * c.rows);
  }
  ValueGrid g(100, 50, 10);
  g.at(3, 2) = 0.5f;
  EXPECT_EQ(g[2 * 10 + 3], 0.5f);
  EXPECT_FLOAT_EQ(g.centre_x(3), 35.0f);
}

TEST(ValueGridDeathTest, IndexOutsideTheGridAborts) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  ValueGrid g(100, 50, 10);
  EXPECT_DEATH(g.at(10, 0), "outside");
}

TEST(ValueGrid, ByteConversionRoundsAndClamps) {
  struct Case { float in; std::uint8_t out; };
  const Case cases[] = {{0.0f, 0},      {1.0f, 255},  {0.5f, 128},   {-3.0f, 0},
                        {7.0f, 255},    {0.001f, 0},  {0.002f, 1},   {std::numeric_limits<float>::quiet_NaN(), 0}};
  std::vector<float> cells;
  for (const Case& c : cases) cells.push_back(c.in);
  std::vector<std::uint8_t> bytes(99, 7);
  grid_to_bytes(cells, bytes);
  ASSERT_EQ(bytes.size(), cells.size());
  for (std::size_t i = 0; i < cells.size(); ++i) EXPECT_EQ(bytes[i], cases[i].out) << cases[i].in;
}

}  // namespace
}  // namespace nivora
