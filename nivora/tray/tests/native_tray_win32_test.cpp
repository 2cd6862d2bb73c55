/*
 * Tests the Win32 tray built from a menu model: a hidden window, a native menu that mirrors the
 * model, and a notification-area icon, with later sync calls carrying model changes into the same
 * native menu. Most tests pass a notify_icon callable from FakeShell, which keeps the added icons
 * in memory and can refuse adds to exercise the tray's timer-driven retries. Those retries run
 * only while the thread's messages are pumped, so the tests turn the message loop by hand with
 * pump_until. Other tests send the window the messages that drive it from outside: TaskbarCreated
 * re-adds the icon, WM_CLOSE becomes a quit command, and the registered open-menu message opens
 * the menu modally.
 */
#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "native_tray_win32.h"
#include "nivora/base/win32_text.h"
#include "nivora/i18n/catalogue.h"
#include "nivora/log.h"
#include "nivora/tray/native_tray.h"

namespace nivora::tray {
namespace {

using namespace std::chrono_literals;

// Summer with tide, start at login on and high intensity, so the native checks differ from the
// model's defaults.
MenuInputs inputs() {
  MenuInputs in;
  in.season = SeasonClock{Season::summer, EffectKind::tide};
  in.active = EffectKind::tide;
  in.supports_start_at_login = true;
  in.start_at_login = true;
  in.prefs.intensity = Level::high;
  return in;
}

// The raw text still holds its ampersand prefixes; the buffer starts zeroed, so a failed lookup
// yields an empty string, and longer texts are cut to 255 characters.
std::wstring raw_text_at(HMENU menu, int position) {
  wchar_t buffer[256] = {};
  GetMenuStringW(menu, static_cast<UINT>(position), buffer, 256, MF_BYPOSITION);
  return buffer;
}

// What a Win32 menu shows for an item's text: "&&" is one "&", a single "&" only
// underlines the next character.
std::string shown_text(const std::wstring& raw) {
  std::wstring shown;
  for (std::size_t i = 0; i < raw.size(); ++i) {
    // For example, "Snow && Frost" shows as "Snow & Frost" and "&Quit" as "Quit"; a lone ampersand
    // at the very end is kept as it is.
    if (raw[i] == L'&' && i + 1 < raw.size()) ++i;
    shown += raw[i];
  }
  return win32::narrow(shown);
}

std::string text_at(HMENU menu, int position) { return shown_text(raw_text_at(menu, position)); }

// Reads fState by position (the TRUE argument); if the call fails, the zeroed struct yields 0,
// which means neither checked nor disabled.
UINT state_at(HMENU menu, int position) {
  MENUITEMINFOW info{};
  info.cbSize = sizeof(info);
  info.fMask = MIIM_STATE;
  GetMenuItemInfoW(menu, static_cast<UINT>(position), TRUE, &info);
  return info.fState;
}

// Runs the thread's messages (the retry timers) until `done` or a deadline.
template <typename Done>
bool pump_until(Done done, std::chrono::milliseconds limit = 3s) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!done() && std::chrono::steady_clock::now() < end) {
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
    Sleep(2);
  }
  // done() is asked once more after the loop, so a condition that turns true exactly at the
  // deadline still counts.
  return done();
}

// The width of an icon's picture, 0 when it has none.
int icon_width(HICON icon) {
  ICONINFO info{};
  // GetIconInfo hands back bitmaps that the caller must delete, which is why both are freed below
  // whether or not the size was read.
  if (icon == nullptr || !GetIconInfo(icon, &info)) return 0;
  BITMAP picture{};
  const int read = info.hbmColor != nullptr ? GetObjectW(info.hbmColor, sizeof(picture), &picture) : 0;
  if (info.hbmColor != nullptr) DeleteObject(info.hbmColor);
  if (info.hbmMask != nullptr) DeleteObject(info.hbmMask);
  // An icon with no colour bitmap, or one whose bitmap cannot be read, reports width 0.
  return read != 0 ? picture.bmWidth : 0;
}

// A notification area that refuses the first `refusals` adds, like one that is not
// ready at logon. With `refused_adds_land`, a refused add still shows the icon, as an
// add that timed out while Explorer was busy does.
struct FakeShell {
  int refusals = 0;
  bool refused_adds_land = false;
  // Counts calls of every message, not only adds, so a test can see when the tray goes quiet.
  int calls = 0;
  // Icons are keyed by window and id, the pair by which the shell tells them apart.
  std::set<std::pair<HWND, UINT>> icons;
  std::vector<int> added_widths;  // of every icon added

  NotifyIconCall call() {
    return [this](DWORD message, NOTIFYICONDATAW& data) {
      ++calls;
      const auto icon = std::make_pair(data.hWnd, data.uID);
      switch (message) {
        case NIM_ADD:
          // The width is recorded even for a refused add, so added_widths shows every attempt.
          added_widths.push_back(icon_width(data.hIcon));
          if (refusals > 0) {
            --refusals;
            if (refused_adds_land) icons.insert(icon);
            SetLastError(ERROR_TIMEOUT);
            return false;
          }
          // An add that is accepted fails if the icon is already present.
          return icons.insert(icon).second;
        // Modify succeeds only for an icon that is present; this is how an add that was refused
        // but landed anyway gets found.
        case NIM_MODIFY: return icons.count(icon) == 1;
        case NIM_DELETE: return icons.erase(icon) == 1;
        default: return false;
      }
    };
  }
};

// The values read as retry pauses doubling from 1 ms up to 8 ms, stopped after 200 ms, matching
// the later test's own comment.
constexpr IconRetry QUICK_RETRY{1ms, 8ms, 200ms};

// With no shell, notify_icon stays unset; with no icon_size, the icon is drawn at the system's
// small-icon width, as the icon-size test shows. On failure it records a non-fatal error and
// returns nullptr, so callers assert on the result.
std::unique_ptr<NativeTray> make_tray(const TrayMenu& model, FakeShell* shell, CommandSink sink = [](std::string) {},
                                      std::function<int()> icon_size = {}) {
  Win32TrayOptions options;
  if (shell != nullptr) options.notify_icon = shell->call();
  options.icon_size = std::move(icon_size);
  options.retry = QUICK_RETRY;
  auto created = create_win32_tray(model, "Nivora App", std::move(sink), std::move(options));
  EXPECT_TRUE(created.ok()) << created.error();
  return created.ok() ? std::move(created).value() : nullptr;
}

TEST(Win32Tray, TheNativeMenuMirrorsTheModel) {
  const Translator en = load_catalogues("en");
  MenuInputs in = inputs();
  TrayMenu model(en, in);
  model.refresh(in);
  // Unlike make_tray, this goes through create_native_tray with no FakeShell.
  Result<std::unique_ptr<NativeTray>> created =
      create_native_tray(model, "Nivora App", [](std::string) {});
  ASSERT_TRUE(created.ok()) << created.error();
  NativeTray& tray = *created.value();
  HMENU menu = native_menu_handle(tray);

  // Positions follow the model's order: with start at login supported, 3 is the special item, 5
  // pause, 6 autostart and 8 the hint.
  ASSERT_EQ(GetMenuItemCount(menu), static_cast<int>(model.items().size()));
  EXPECT_EQ(text_at(menu, 0), "Effect");
  EXPECT_EQ(text_at(menu, 3), "Send a Paper Boat");
  EXPECT_FALSE(state_at(menu, 3) & MFS_DISABLED);
  EXPECT_FALSE(state_at(menu, 5) & MFS_CHECKED) << "not paused";
  EXPECT_TRUE(state_at(menu, 6) & MFS_CHECKED) << "start at login";
  EXPECT_TRUE(state_at(menu, 8) & MFS_DISABLED) << "the hint is informational";
  EXPECT_EQ(text_at(menu, 8), "Open this menu: Ctrl+Alt+Win+K");

  HMENU intensity = GetSubMenu(menu, 1);
  ASSERT_NE(intensity, nullptr);
  EXPECT_FALSE(state_at(intensity, 1) & MFS_CHECKED);
  // Within the intensity submenu, position 2 is the high level chosen by inputs().
  EXPECT_TRUE(state_at(intensity, 2) & MFS_CHECKED);
  HMENU effects = GetSubMenu(menu, 0);
  EXPECT_EQ(text_at(effects, 0), "Automatic — Summer (Tide)");
  EXPECT_TRUE(state_at(effects, 0) & MFS_CHECKED);

  // A change of state reaches the native menu through sync.
  in.prefs.intensity = Level::low;
  in.prefs.paused = true;
  model.refresh(in);
  // The submenu handle taken before the sync is read again afterwards, so sync must update the
  // existing items in place.
  EXPECT_TRUE(tray.sync(model).ok());
  EXPECT_TRUE(state_at(intensity, 0) & MFS_CHECKED);
  EXPECT_FALSE(state_at(intensity, 2) & MFS_CHECKED);
  EXPECT_TRUE(state_at(menu, 5) & MFS_CHECKED) << "pause";
}

// The version may be known before the tray exists (an update staged by an earlier run)
// or become known later; either way there is one entry and later texts reach it.
TEST(Win32Tray, TheUpdateItemAppearsOnceAboveQuitWhateverTheOrder) {
  const Translator en = load_catalogues("en");
  for (const bool known_before_the_tray : {false, true}) {
    SCOPED_TRACE(known_before_the_tray ? "staged before the tray" : "found while running");
    MenuInputs in = inputs();
    TrayMenu model(en, in);
    // Counted before any version is known, so it excludes the update entry.
    const int without_update = static_cast<int>(model.items().size());
    if (known_before_the_tray) {
      in.update_version = "0.2.0";
      model.refresh(in);
    }
    FakeShell shell;
    auto tray = make_tray(model, &shell);
    ASSERT_TRUE(tray);
    HMENU menu = native_menu_handle(*tray);

    in.update_version = "0.2.0";
    // In the staged case this repeats a version the tray already shows; the count below proves
    // there is still only one entry.
    model.refresh(in);
    EXPECT_TRUE(tray->sync(model).ok());
    ASSERT_EQ(GetMenuItemCount(menu), without_update + 1);
    // With ten items, the entry sits at 9 and quit moves to 10. The folder is writable by default,
    // so the restart text appears.
    EXPECT_EQ(text_at(menu, without_update - 1), "Restart to update (version 0.2.0)");
    EXPECT_EQ(text_at(menu, without_update), "Quit Nivora App");

    in.update_version = "0.2.1";
    model.refresh(in);
    EXPECT_TRUE(tray->sync(model).ok());
    EXPECT_EQ(GetMenuItemCount(menu), without_update + 1);
    EXPECT_EQ(text_at(menu, without_update - 1), "Restart to update (version 0.2.1)");
  }
}

TEST(Win32Tray, AnIconTheShellRefusesAtFirstArrivesOnceAndIsReportedOnce) {
  struct Case {
    const char* name;
    int refusals;
    bool refused_adds_land;
    std::size_t warnings;
  };
  const Case cases[] = {
      {"ready at once", 0, false, 0},
      {"ready after a few tries", 4, false, 1},
      // The icon is there: the first modify finds it, nothing to report.
      {"a refused add that landed anyway", 1, true, 0},
  };
  const Translator en = load_catalogues("en");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Captures info and above, so lines starting "WARN " can be counted afterwards.
    log::Capture capture(log::Filter::parse("info"));
    FakeShell shell;
    shell.refusals = c.refusals;
    shell.refused_adds_land = c.refused_adds_land;
    const MenuInputs in = inputs();
    TrayMenu model(en, in);
    auto tray = make_tray(model, &shell);
    ASSERT_TRUE(tray) << "the tray and its menu exist even without an icon";
    // Adds are retried from timers, so the icon can only appear while messages are pumped.
    EXPECT_TRUE(pump_until([&] { return native_icon_shown(*tray); }));
    EXPECT_EQ(shell.icons.size(), 1u);
    std::size_t warnings = 0;
    for (const std::string& line : capture.lines()) warnings += line.starts_with("WARN ") ? 1 : 0;
    EXPECT_EQ(warnings, c.warnings);
    // Destroying the tray must delete the icon from the shell.
    tray.reset();
    EXPECT_TRUE(shell.icons.empty()) << "the icon leaves with the tray";
  }
}

TEST(Win32Tray, RetriesEndAfterTheirTimeAndANewTaskbarBringsTheIcon) {
  const Translator en = load_catalogues("en");
  FakeShell shell;
  // Far more refusals than 200 ms of retries can use, so the retries run out before an add
  // succeeds.
  shell.refusals = 1000;
  const MenuInputs in = inputs();
  TrayMenu model(en, in);
  auto tray = make_tray(model, &shell);
  ASSERT_TRUE(tray);
  // With pauses doubling from 1 ms to 8 ms, 200 ms of retries take a few dozen calls;
  // then the calls stop.
  int calls = -1;
  const bool stopped = pump_until(
      [&] {
        // The condition is met when no call happened since the last check. The inner pump keeps
        // timers running for 150 ms between checks, which is longer than the 8 ms longest pause,
        // so a quiet check means the retries have ended.
        const bool quiet = shell.calls == calls;
        calls = shell.calls;
        pump_until([] { return false; }, 150ms);
        return quiet;
      },
      10s);
  EXPECT_TRUE(stopped) << "still retrying after " << shell.calls << " calls";
  EXPECT_GT(calls, 10);
  EXPECT_LT(calls, 200);
  EXPECT_FALSE(native_icon_shown(*tray));

  shell.refusals = 0;
  // SendMessageW handles the message before it returns, so the icon is expected at once, with no
  // pumping.
  SendMessageW(native_tray_window(*tray), RegisterWindowMessageW(L"TaskbarCreated"), 0, 0);
  EXPECT_TRUE(native_icon_shown(*tray));
  EXPECT_EQ(shell.icons.size(), 1u);
}

TEST(Win32Tray, TheIconIsDrawnAtTheNotificationAreasSizeAndAgainForANewTaskbar) {
  const Translator en = load_catalogues("en");
  const MenuInputs in = inputs();
  TrayMenu model(en, in);

  FakeShell system_sized;
  ASSERT_TRUE(make_tray(model, &system_sized));
  // Without icon_size, a single add is made at SM_CXSMICON width.
  EXPECT_EQ(system_sized.added_widths, std::vector<int>{GetSystemMetrics(SM_CXSMICON)});

  // A new display scale: Explorer restarts its taskbar with larger small icons.
  FakeShell shell;
  int size = 20;
  // The size is read by reference at each add: 20 at creation, then 24 for the add that follows
  // TaskbarCreated.
  auto tray = make_tray(model, &shell, [](std::string) {}, [&size] { return size; });
  ASSERT_TRUE(tray);
  size = 24;
  SendMessageW(native_tray_window(*tray), RegisterWindowMessageW(L"TaskbarCreated"), 0, 0);
  EXPECT_EQ(shell.added_widths, (std::vector<int>{20, 24}));
}

TEST(Win32Tray, AnOutsideCloseQuitsCleanlyAndLeavesTheWindowToTheProgram) {
  const Translator en = load_catalogues("en");
  const MenuInputs in = inputs();
  TrayMenu model(en, in);
  FakeShell shell;
  std::vector<std::string> commands;
  auto tray = make_tray(model, &shell, [&](std::string id) { commands.push_back(std::move(id)); });
  ASSERT_TRUE(tray);
  HWND window = native_tray_window(*tray);
  // What taskkill without /F and the installer send.
  SendMessageW(window, WM_CLOSE, 0, 0);
  // WM_CLOSE becomes a quit command sent to the sink; the window itself is not destroyed by the
  // message.
  EXPECT_EQ(commands, std::vector<std::string>{"quit"});
  EXPECT_TRUE(IsWindow(window)) << "the window lives until the program ends";
  EXPECT_EQ(shell.icons.size(), 1u);
  tray.reset();
  // Only destroying the tray removes both the window and the icon.
  EXPECT_FALSE(IsWindow(window));
  EXPECT_TRUE(shell.icons.empty());
}

// The menu is modal: a timer inside its loop notes that it opened and closes it.
bool menu_was_open = false;
void CALLBACK close_open_menu(HWND, UINT, UINT_PTR, DWORD) {
  GUITHREADINFO info{};
  info.cbSize = sizeof(info);
  // The callback runs inside the modal menu loop, so GUI_INMENUMODE shows whether the menu was
  // open; EndMenu then lets that loop return.
  menu_was_open = GetGUIThreadInfo(GetCurrentThreadId(), &info) && (info.flags & GUI_INMENUMODE) != 0;
  EndMenu();
}

TEST(Win32Tray, TheOpenMenuMessageOfASecondStartOpensTheMenu) {
  const Translator en = load_catalogues("en");
  const MenuInputs in = inputs();
  TrayMenu model(en, in);
  FakeShell shell;
  auto tray = make_tray(model, &shell);
  ASSERT_TRUE(tray);
  // The class name alone finds the window, which is how a second start can reach it.
  ASSERT_EQ(FindWindowW(TRAY_WINDOW_CLASS, nullptr), native_tray_window(*tray)) << "found by its class";
  menu_was_open = false;
  // A thread timer with no window is dispatched by the menu's own message loop while the menu is
  // open.
  const UINT_PTR timer = SetTimer(nullptr, 0, 50, &close_open_menu);
  // SendMessageW returns only after the menu closes, so the timer is killed after it.
  SendMessageW(native_tray_window(*tray), RegisterWindowMessageW(OPEN_MENU_MESSAGE), 0, 0);
  KillTimer(nullptr, timer);
  EXPECT_TRUE(menu_was_open);
}

// "Snow & Frost" must not show as "Snow Frost" with an underlined F, in any language.
TEST(Win32Tray, EveryLabelShowsItsAmpersandsLiterallyInEveryLanguage) {
  int ampersands = 0;
  for (std::string_view code : CATALOGUE_CODES) {
    SCOPED_TRACE(std::string(code));
    const Translator tr = load_catalogues(code);
    MenuInputs in = inputs();
    // An ampersand in the version puts one into the update entry's text in every language.
    in.update_version = "1.0 & more";
    TrayMenu model(tr, in);
    model.refresh(in);
    FakeShell shell;
    auto tray = make_tray(model, &shell);
    ASSERT_TRUE(tray);
    // Walk the model and the native menu side by side.
    auto compare = [&](auto& self, HMENU native, const std::vector<MenuItem>& items) -> void {
      ASSERT_EQ(GetMenuItemCount(native), static_cast<int>(items.size()));
      for (std::size_t i = 0; i < items.size(); ++i) {
        if (items[i].kind == ItemKind::separator) continue;
        const int at = static_cast<int>(i);
        EXPECT_EQ(text_at(native, at), items[i].text);
        ampersands += items[i].text.find('&') != std::string::npos ? 1 : 0;
        if (items[i].kind == ItemKind::submenu) self(self, GetSubMenu(native, at), items[i].children);
      }
    };
    compare(compare, native_menu_handle(*tray), model.items());
  }
  // The update entry contributes one ampersand per language, so only a total above the catalogue
  // count proves that some came from the catalogues' own texts.
  EXPECT_GT(ampersands, static_cast<int>(CATALOGUE_CODES.size())) << "the catalogues' own ampersands were seen";
}

}  // namespace
}  // namespace nivora::tray
