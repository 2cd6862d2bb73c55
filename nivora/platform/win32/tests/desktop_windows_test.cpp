#include "nivora/platform/win32/desktop_windows.h"

#include <algorithm>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "test_windows.h"

namespace nivora::platform::win32 {
namespace {


// No process has this id, so the scan treats the test's own windows as another
// program's.
constexpr std::uint32_t SOMEONE_ELSE = 0xFFFFFFF0u;

const app::DesktopWindow* find(const std::vector<app::DesktopWindow>& list, const test_support::TestWindow& window) {
  for (const app::DesktopWindow& entry : list)
    if (entry.handle == window.id()) return &entry;
  return nullptr;
}

struct FilterCase {
  const char* name;
  test_support::TestWindowSpec spec;
  bool listed;
};

class DesktopWindowFilter : public ::testing::TestWithParam<FilterCase> {};

TEST_P(DesktopWindowFilter, KeepsOnlyOtherProgramsOrdinaryWindows) {
  test_support::TestWindow window(GetParam().spec);
  ASSERT_NE(window.hwnd(), nullptr);
  test_support::pump_messages();
  EXPECT_EQ(find(enumerate_desktop_windows(SOMEONE_ELSE), window) != nullptr, GetParam().listed);
}

test_support::TestWindowSpec spec(RECT rect, DWORD ex_style = 0, std::wstring class_name = L"NivoraTestWindow") {
  test_support::TestWindowSpec s;
  s.rect = rect;
  s.ex_style = ex_style;
  s.class_name = std::move(class_name);
  return s;
}

test_support::TestWindowSpec hidden() {
  test_support::TestWindowSpec s;
  s.visible = false;
  return s;
}

test_support::TestWindowSpec minimised() {
  test_support::TestWindowSpec s;
  s.minimised = true;
  return s;
}

INSTANTIATE_TEST_SUITE_P(
    Windows, DesktopWindowFilter,
    ::testing::Values(
        FilterCase{"ordinary", spec({100, 100, 400, 300}), true},
        FilterCase{"hidden", hidden(), false},
        FilterCase{"minimised", minimised(), false},
        FilterCase{"tool_window", spec({100, 100, 400, 300}, WS_EX_TOOLWINDOW), false},
        FilterCase{"tool_window_marked_app_window", spec({100, 100, 400, 300}, WS_EX_TOOLWINDOW | WS_EX_APPWINDOW),
                   true},
        FilterCase{"narrow_39", spec({100, 100, 139, 700}), false},
        FilterCase{"flat_39", spec({100, 100, 700, 139}), false},
        FilterCase{"smallest_kept_40x40", spec({100, 100, 140, 140}), true},
        FilterCase{"taskbar_class", spec({0, 1000, 1920, 1080}, 0, L"Shell_TrayWnd"), false},
        FilterCase{"secondary_taskbar_class", spec({0, 1000, 1920, 1080}, 0, L"Shell_SecondaryTrayWnd"), false},
        FilterCase{"desktop_class", spec({0, 0, 800, 600}, 0, L"Progman"), false},
        FilterCase{"desktop_worker_class", spec({0, 0, 800, 600}, 0, L"WorkerW"), false},
        // Only the exact names: a longer name is an ordinary window.
        FilterCase{"class_with_suffix", spec({0, 0, 800, 600}, 0, L"Shell_TrayWndX"), true}),
    [](const ::testing::TestParamInfo<FilterCase>& param_info) { return std::string(param_info.param.name); });

TEST(DesktopWindows, GiveTheWindowRectangleInDesktopPixels) {
  test_support::TestWindow window(spec({-50, 120, 590, 600}));
  test_support::pump_messages();
  const std::vector<app::DesktopWindow> list = enumerate_desktop_windows(SOMEONE_ELSE);
  const app::DesktopWindow* entry = find(list, window);
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(entry->x, -50);
  EXPECT_EQ(entry->y, 120);
  EXPECT_EQ(entry->w, 640);
  EXPECT_EQ(entry->h, 480);
}

TEST(DesktopWindows, ListTheFrontWindowFirst) {
  test_support::TestWindow back(spec({100, 100, 500, 400}));
  test_support::TestWindow front(spec({200, 200, 600, 500}));
  SetWindowPos(front.hwnd(), HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  test_support::pump_messages();
  const std::vector<app::DesktopWindow> list = enumerate_desktop_windows(SOMEONE_ELSE);
  const app::DesktopWindow* front_entry = find(list, front);
  const app::DesktopWindow* back_entry = find(list, back);
  ASSERT_NE(front_entry, nullptr);
  ASSERT_NE(back_entry, nullptr);
  EXPECT_LT(front_entry, back_entry);
}

TEST(DesktopWindows, LeaveOutTheProgramsOwnWindows) {
  test_support::TestWindow window(spec({100, 100, 400, 300}));
  test_support::pump_messages();
  EXPECT_EQ(find(enumerate_desktop_windows(GetCurrentProcessId()), window), nullptr);
}

}  // namespace
}  // namespace nivora::platform::win32
