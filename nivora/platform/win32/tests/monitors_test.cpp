#include "nivora/platform/win32/monitors.h"

#include <windows.h>

#include <gtest/gtest.h>

namespace nivora::platform::win32 {
namespace {

TEST(HandleName, IsLowerCaseHexWithPrefix) {
  EXPECT_EQ(handle_name(0x1A2B), "0x1a2b");
  EXPECT_EQ(handle_name(0), "0x0");
  EXPECT_EQ(handle_name(0xFFFFFFFFFFFFFFFFull), "0xffffffffffffffff");
}

// The live system: at least the primary monitor, described the way the layers
// and the monitor check rely on.
TEST(EnumerateMonitors, DescribeThePrimaryMonitor) {
  const std::vector<app::MonitorInfo> monitors = enumerate_monitors();
  ASSERT_FALSE(monitors.empty());

  const POINT origin{0, 0};
  const HMONITOR primary = MonitorFromPoint(origin, MONITOR_DEFAULTTOPRIMARY);
  MONITORINFO info{};
  info.cbSize = sizeof info;
  ASSERT_TRUE(GetMonitorInfoW(primary, &info));

  const app::MonitorInfo* found = nullptr;
  for (const app::MonitorInfo& monitor : monitors)
    if (monitor.name == handle_name(reinterpret_cast<std::uintptr_t>(primary))) found = &monitor;
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(found->rect.x, info.rcMonitor.left);
  EXPECT_EQ(found->rect.y, info.rcMonitor.top);
  EXPECT_EQ(found->rect.w, info.rcMonitor.right - info.rcMonitor.left);
  EXPECT_EQ(found->rect.h, info.rcMonitor.bottom - info.rcMonitor.top);
  EXPECT_EQ(found->pixel_factor, 1.0);
  EXPECT_GE(found->scale, 1.0);
  if (found->taskbar_present) {
    // The taskbar lies inside the monitor, along one of its edges.
    EXPECT_GE(found->taskbar.x, found->rect.x);
    EXPECT_GE(found->taskbar.y, found->rect.y);
    EXPECT_LE(found->taskbar.x + found->taskbar.w, found->rect.x + found->rect.w);
    EXPECT_LE(found->taskbar.y + found->taskbar.h, found->rect.y + found->rect.h);
  }
}

TEST(EnumerateMonitors, NamesStayTheSameBetweenEnumerations) {
  const std::vector<app::MonitorInfo> first = enumerate_monitors();
  const std::vector<app::MonitorInfo> second = enumerate_monitors();
  ASSERT_EQ(first.size(), second.size());
  for (std::size_t i = 0; i < first.size(); ++i) EXPECT_EQ(first[i].name, second[i].name);
}

}  // namespace
}  // namespace nivora::platform::win32
