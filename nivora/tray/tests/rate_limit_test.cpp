// The pace the tray keeps against programs that act at their own: a burst, then one
// event per interval, and log lines that say how many like them were left out.
#include <gtest/gtest.h>

#include <chrono>

#include "linux/rate_limit.h"

namespace nivora::tray {
namespace {

using namespace std::chrono_literals;

const app::Instant T0 = app::Instant{} + 1h;

TEST(RateLimit, ABurstAtOnceThenOnePerInterval) {
  struct Step {
    std::chrono::milliseconds at;
    bool admitted;
  };
  const Step steps[] = {
      {0ms, true},    {0ms, true},    {1ms, true},  // the burst of three
      {2ms, false},   {500ms, false},               // spent
      {1002ms, true},                               // an interval after the burst's first
      {1003ms, false},                              // the schedule is full again
      {9000ms, true}, {9000ms, true}, {9000ms, true},  // a quiet while earns the whole burst back
      {9000ms, false},                              // and no more than it
  };
  RateLimit limit(3, 1s);
  for (const Step& s : steps) EXPECT_EQ(limit.admit(T0 + s.at), s.admitted) << "at " << s.at.count() << " ms";
  EXPECT_EQ(limit.take_refused(), 4u);
  EXPECT_EQ(limit.take_refused(), 0u);
}

TEST(RateLimit, OneAtATimeMeansOnePerInterval) {
  RateLimit limit(1, 1s);
  EXPECT_TRUE(limit.admit(T0));
  EXPECT_FALSE(limit.admit(T0 + 999ms));
  EXPECT_TRUE(limit.admit(T0 + 1s));
  EXPECT_FALSE(limit.admit(T0 + 1s));
}

TEST(PacedLog, LinesBeyondThePaceAreCountedInTheNextOne) {
  log::Capture lines(log::Filter::parse("info"));
  PacedLog paced("nivora_app::tray", 2, 10s);
  for (int i = 0; i < 5; ++i) paced.write(log::Level::info, T0, "linha {}", i);
  // Lines the filter drops spend nothing.
  for (int i = 0; i < 5; ++i) paced.write(log::Level::debug, T0 + 10s, "escondida {}", i);
  paced.write(log::Level::info, T0 + 10s, "linha {}", 5);
  EXPECT_EQ(lines.lines(), (std::vector<std::string>{"INFO nivora_app::tray: linha 0", "INFO nivora_app::tray: linha 1",
                                                      "INFO nivora_app::tray: linha 5 (3 linhas semelhantes omitidas)"}));
}

}  // namespace
}  // namespace nivora::tray
