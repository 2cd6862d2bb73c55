// The dandelions' clock and drifting noise keep their precision over months.
#include <gtest/gtest.h>

#include <cmath>

#include "nivora/core/effects/meadow_time.h"
#include "nivora/core/noise.h"

namespace nivora {
namespace {

constexpr float DT = 1.0f / 30.0f;

TEST(MeadowTime, AStepAMonthInLastsAsLongAsTheFirst) {
  MeadowClock clock;
  clock.advance(DT);
  const double first = clock.seconds();
  // Thirty days of steps.
  for (long i = 1; i < 30L * 86400L * 30L; ++i) clock.advance(DT);
  const double month = clock.seconds();
  clock.advance(DT);
  EXPECT_NEAR(clock.seconds() - month, first, 1e-8);
  EXPECT_NEAR(month, 30.0 * 86400.0, 1.0);

  MeadowClock still;
  still.advance(0.0f);
  still.advance(-1.0f);
  still.advance(std::nanf(""));
  EXPECT_EQ(still.seconds(), 0.0);
}

TEST(MeadowTime, PeriodicAnglesMatchTheExactPhase) {
  for (double seconds : {0.0, 12.5, 86400.0 * 30.0 + 0.1, 86400.0 * 365.0}) {
    const float a = periodic_angle(1.1, seconds);
    EXPECT_GE(a, 0.0f);
    EXPECT_LT(a, 6.2831854f);
    EXPECT_NEAR(std::sin(a + 0.5f), std::sin(1.1 * seconds + 0.5), 1e-5) << seconds;
  }
}

TEST(MeadowTime, DriftingNoiseIsPlainNoiseAtFirstAndNeverJumps) {
  for (double drift : {0.0, 3.7, 500.25}) {
    EXPECT_EQ(drifting_noise1(2.5f, drift, 11, 3), noise1(2.5f + static_cast<float>(drift), 11, 3));
  }
  // Across the loop's wrap, and months in, neighbouring steps give neighbouring values.
  for (double around : {NOISE_LOOP, 5.0 * NOISE_LOOP, 0.05 * 86400.0 * 90.0}) {
    float previous = drifting_noise1(0.0f, around - 0.5, 11, 3);
    for (double d = around - 0.5; d < around + 0.5; d += 0.05 / 30.0) {
      const float v = drifting_noise1(0.0f, d, 11, 3);
      ASSERT_GE(v, 0.0f);
      ASSERT_LE(v, 1.0f);
      ASSERT_LT(std::abs(v - previous), 0.01f) << "at drift " << d;
      previous = v;
    }
  }
  // Months in, the wind still changes from step to step instead of standing in float steps.
  const double late = 0.05 * 86400.0 * 90.0;
  EXPECT_NE(drifting_noise1(0.0f, late, 11, 3), drifting_noise1(0.0f, late + 0.05 / 30.0, 11, 3));
}

}  // namespace
}  // namespace nivora
