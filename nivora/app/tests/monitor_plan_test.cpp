// Which monitors get a layer: merged duplicates and nested monitors, the layer cap,
// the pixel budget, and the order in which monitors are kept.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fakes.h"
#include "nivora/app/monitor_plan.h"

namespace nivora::app::testing {
namespace {

MonitorInfo primary(MonitorInfo m) {
  m.primary = true;
  return m;
}

MonitorInfo with_pixel_factor(MonitorInfo m, double pixel_factor) {
  m.pixel_factor = pixel_factor;
  return m;
}

// `count` monitors of w × h side by side, named prefix0, prefix1, ...
std::vector<MonitorInfo> row_of(std::size_t count, double w, double h, const std::string& prefix) {
  std::vector<MonitorInfo> row;
  for (std::size_t i = 0; i < count; ++i) {
    row.push_back(monitor_at(prefix + std::to_string(i), static_cast<double>(i) * w, 0, w, h));
  }
  return row;
}

std::vector<MonitorInfo> copies_of(const MonitorInfo& m, std::size_t count) {
  std::vector<MonitorInfo> copies;
  for (std::size_t i = 0; i < count; ++i) {
    copies.push_back(m);
    copies.back().name = "copy" + std::to_string(i);
  }
  return copies;
}

std::vector<MonitorInfo> joined(std::vector<MonitorInfo> a, const std::vector<MonitorInfo>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

std::vector<std::string> names_of(const std::vector<MonitorInfo>& monitors) {
  std::vector<std::string> names;
  for (const MonitorInfo& m : monitors) names.push_back(m.name);
  return names;
}

TEST(MonitorPlan, KeepsWhatFitsAndMergesWhatIsCovered) {
  struct Case {
    const char* name;
    std::vector<MonitorInfo> monitors;
    std::vector<std::string> layered;
    std::size_t merged;
    std::size_t refused;
  };
  const MonitorInfo hd = monitor_at("hd", 0, 0, 1920, 1080);
  const MonitorInfo uhd_a = monitor_at("4k-a", 1920, 0, 3840, 2160);
  const MonitorInfo uhd_b = monitor_at("4k-b", 5760, 0, 3840, 2160);
  const MonitorInfo uhd_c = monitor_at("4k-c", 9600, 0, 3840, 2160);
  const MonitorInfo huge = monitor_at("huge", 0, 0, 8192, 8192);
  std::vector<MonitorInfo> small_row_primary_last = row_of(64, 640, 480, "s");
  small_row_primary_last.back().primary = true;
  std::vector<std::string> first_fifteen_and_primary = names_of(row_of(15, 640, 480, "s"));
  first_fifteen_and_primary.push_back("s63");

  const Case cases[] = {
      {"no monitors", {}, {}, 0, 0},
      {"two side by side", {hd, uhd_a}, {"hd", "4k-a"}, 0, 0},
      {"64 copies at one position", copies_of(hd, 64), {"copy0"}, 63, 0},
      {"the primary among copies is the one kept", joined(copies_of(hd, 3), {primary(monitor_at("main", 0, 0, 1920, 1080))}),
       {"main"}, 3, 0},
      {"a monitor inside a larger one", {monitor_at("inner", 100, 100, 800, 600), hd}, {"hd"}, 1, 0},
      {"a monitor around the primary takes its place", {primary(monitor_at("inner", 100, 100, 800, 600)), hd},
       {"hd"}, 1, 0},
      {"a monitor around the primary too large for the budget leaves it its layer",
       {huge, primary(monitor_at("inner", 100, 100, 800, 600))}, {"inner"}, 0, 1},
      {"overlapping but not nested", {hd, monitor_at("shifted", 1, 1, 1920, 1080)}, {"hd", "shifted"}, 0, 0},
      {"64 monitors: 16 layers, the primary among them", small_row_primary_last, first_fifteen_and_primary, 0, 48},
      {"three 4K monitors: two fit the budget", {uhd_a, uhd_b, uhd_c}, {"4k-a", "4k-b"}, 0, 1},
      {"the primary 4K is kept first", {uhd_a, uhd_b, primary(uhd_c)}, {"4k-a", "4k-c"}, 0, 1},
      {"larger before smaller", {hd, uhd_a, uhd_b}, {"4k-a", "4k-b"}, 0, 1},
      {"a smaller monitor takes what the budget leaves",
       {monitor_at("5k", 0, 0, 5120, 2880), monitor_at("4k", 5120, 0, 3840, 2160), monitor_at("sxga", 8960, 0, 1280, 1024)},
       {"5k", "sxga"}, 0, 1},
      {"8192 × 8192 alone is too large", {huge}, {}, 0, 1},
      {"8192 × 8192 beside an ordinary monitor", {huge, monitor_at("side", 8192, 0, 1920, 1080)}, {"side"}, 0, 1},
      {"a too large monitor around a smaller one leaves it its layer", {huge, monitor_at("inside", 0, 0, 1920, 1080)},
       {"inside"}, 0, 1},
      {"pixel factor 2 costs four times the pixels", {with_pixel_factor(uhd_a, 2.0), hd}, {"hd"}, 0, 1},
  };
  for (const Case& c : cases) {
    const MonitorPlan plan = plan_monitors(c.monitors);
    EXPECT_EQ(names_of(plan.layered), c.layered) << c.name;
    EXPECT_EQ(plan.merged.size(), c.merged) << c.name;
    EXPECT_EQ(plan.refused.size(), c.refused) << c.name;
  }
}

}  // namespace
}  // namespace nivora::app::testing
