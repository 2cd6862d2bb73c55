#include "nivora/platform/win32/monitors.h"

#include <windows.h>

#include <cstdio>

#include "dpi.h"
#include "nivora/platform/taskbar.h"

namespace nivora::platform::win32 {

namespace {

BOOL CALLBACK collect_monitor(HMONITOR monitor, HDC, LPRECT, LPARAM data) {
  reinterpret_cast<std::vector<HMONITOR>*>(data)->push_back(monitor);
  return TRUE;
}

PixelRect pixel_rect(const RECT& rect) { return {rect.left, rect.top, rect.right, rect.bottom}; }

}  // namespace

std::string handle_name(std::uint64_t handle) {
  char text[2 + 16 + 1];
  std::snprintf(text, sizeof text, "0x%llx", static_cast<unsigned long long>(handle));
  return text;
}

std::vector<app::MonitorInfo> enumerate_monitors() {
  std::vector<HMONITOR> handles;
  EnumDisplayMonitors(nullptr, nullptr, collect_monitor, reinterpret_cast<LPARAM>(&handles));

  std::vector<app::MonitorInfo> monitors;
  monitors.reserve(handles.size());
  for (HMONITOR handle : handles) {
    MONITORINFO info{};
    info.cbSize = sizeof info;
    if (!GetMonitorInfoW(handle, &info)) continue;
    app::MonitorInfo monitor;
    const RECT& m = info.rcMonitor;
    monitor.rect = {static_cast<double>(m.left), static_cast<double>(m.top),
                    static_cast<double>(m.right - m.left), static_cast<double>(m.bottom - m.top)};
    if (auto taskbar = taskbar_from_work_area(pixel_rect(info.rcMonitor), pixel_rect(info.rcWork))) {
      monitor.taskbar_present = true;
      monitor.taskbar = *taskbar;
    }
    monitor.name = handle_name(reinterpret_cast<std::uintptr_t>(handle));
    monitor.scale = monitor_scale(handle);
    monitor.pixel_factor = 1.0;
    monitor.primary = (info.dwFlags & MONITORINFOF_PRIMARY) != 0;
    monitors.push_back(std::move(monitor));
  }
  return monitors;
}

}  // namespace nivora::platform::win32
