/*
 * Tests the tray shell by building a full AppState around fake tray and hotkey facilities, so that
 * what the shell does to the native menu can be read back from NativeLog. By the end of the
 * Harness constructor, the shell has created its tray and registered its hotkey. The fakes keep
 * the CommandSink the shell hands over and press the hotkey at once. Tests then change the state
 * and read back the checked ids, the inserted update entry and the events posted to the proxy. The
 * last test checks is_web_address against a table of addresses.
 */
#include "nivora/tray/tray_shell.h"

#include <gtest/gtest.h>

#include "fakes.h"
#include "nivora/app/app_state.h"
#include "nivora/log.h"
#include "nivora/render/recording.h"

namespace nivora::tray {
namespace {

using namespace app::testing;

// Records what the shell does with the native tray.
struct NativeLog {
  int syncs = 0;
  int opens = 0;
  std::vector<std::string> checked;  // at the last sync
  std::optional<std::string> inserted_update;
  CommandSink sink;
};

class FakeNativeTray final : public NativeTray {
public:
  explicit FakeNativeTray(NativeLog& log) : log_(log) {}
  // Each sync clears checked before collecting. After refresh_menu it holds only the newest menu's
  // ticks, which lets a test see effect:auto disappear.
  Status sync(const TrayMenu& menu) override {
    ++log_.syncs;
    log_.checked.clear();
    collect(menu.items());
    log_.inserted_update = menu.inserted_update_id();
    return Done{};
  }
  void open_menu_at_cursor() override { ++log_.opens; }

private:
  // Recurses into children, so ticked items inside submenus are recorded too.
  void collect(const std::vector<MenuItem>& items) {
    for (const MenuItem& it : items) {
      if (it.checked) log_.checked.push_back(it.id);
      collect(it.children);
    }
  }
  NativeLog& log_;
};

struct Harness {
  explicit Harness(TrayFacilities facilities) {
    // A single 800x600 monitor at the origin.
    platform.monitor_list = {monitor_at("0x1", 0, 0, 800, 600)};
    app::AppSources sources;
    // This fixed season and effect set the text that the tray factory in working() expects on the
    // "special" item.
    sources.season = [] { return SeasonClock{Season::summer, EffectKind::tide}; };
    sources.shell = make_tray_shell(std::move(facilities));
    auto journal = std::make_shared<render::recording::Journal>();
    state = std::make_unique<app::AppState>(platform, clock, proxy,
                                            std::make_shared<render::recording::Instance>(journal),
                                            std::move(sources));
    state->resumed(loop);
  }
  FakePlatform platform;
  FakeClock clock;
  std::shared_ptr<FakeProxy> proxy = std::make_shared<FakeProxy>();
  FakeLoop loop;
  std::unique_ptr<app::AppState> state;
};

TrayFacilities working(NativeLog& log, bool writable = true) {
  return TrayFacilities{
      [&log](const TrayMenu& menu, const std::string& tooltip, CommandSink sink) {
        EXPECT_EQ(tooltip, "Nivora App");
        EXPECT_EQ(menu.find("special")->text, "Send a Paper Boat") << "named for the active effect";
        log.sink = std::move(sink);
        return Result<std::unique_ptr<NativeTray>>(std::make_unique<FakeNativeTray>(log));
      },
      [](std::function<void()> press) {
        // Pressing during registration posts an OpenMenu before any menu command, which is why the
        // first test expects it at events[0].
        press();  // the shortcut pressed once
        return Result<std::unique_ptr<app::HotkeyRegistration>>(std::make_unique<app::HotkeyRegistration>());
      },
      [writable] { return writable; }, nullptr, nullptr};
}

TEST(TrayShell, TheMenuFollowsTheStateAndPostsWhatTheUserPicks) {
  NativeLog native;
  Harness h(working(native));
  ASSERT_GE(native.syncs, 1);
  EXPECT_NE(std::find(native.checked.begin(), native.checked.end(), "effect:auto"), native.checked.end());

  // Calling the kept sink stands for the user picking an item; it should reach the proxy as the
  // last MenuCommand.
  native.sink("intensity:high");
  const auto events = h.proxy->events();
  ASSERT_GE(events.size(), 2u);
  EXPECT_TRUE(std::holds_alternative<app::OpenMenu>(events[0])) << "the hotkey press";
  EXPECT_EQ(std::get<app::MenuCommand>(events.back()).id, "intensity:high");

  h.state->preferences().effect = "mist";
  h.state->refresh_menu();
  EXPECT_NE(std::find(native.checked.begin(), native.checked.end(), "effect:mist"), native.checked.end());
  EXPECT_EQ(std::find(native.checked.begin(), native.checked.end(), "effect:auto"), native.checked.end());

  // The earlier hotkey press only posted OpenMenu to the proxy, so this delivery is the first that
  // opens the native menu.
  h.state->user_event(app::OpenMenu{}, h.loop);
  EXPECT_EQ(native.opens, 1);
}

TEST(TrayShell, AnUpdateFoundWhileTheFolderIsReadOnlyOffersTheDownload) {
  NativeLog native;
  Harness h(working(native, /*writable=*/false));
  h.state->user_event(app::UpdateChecked{"0.2.0"}, h.loop);
  ASSERT_TRUE(native.inserted_update);
  EXPECT_EQ(*native.inserted_update, "update:download");
}

TEST(TrayShell, FailuresLeaveTheProgramRunningWithoutThem) {
  log::Capture capture;
  NativeLog native;
  TrayFacilities failing{
      [](const TrayMenu&, const std::string&, CommandSink) {
        return Result<std::unique_ptr<NativeTray>>(fail("Shell_NotifyIconW: recusado"));
      },
      [](std::function<void()>) { return Result<std::unique_ptr<app::HotkeyRegistration>>(fail("já registado", ErrorCode::busy)); },
      [] { return true; }, nullptr, nullptr};
  Harness h(std::move(failing));
  // Each log line is a fixed prefix followed by the facility's own error text.
  EXPECT_TRUE(capture.contains("não foi possível criar o ícone da barra: Shell_NotifyIconW: recusado"));
  EXPECT_TRUE(capture.contains("atalho ⌃⌥⌘K indisponível: já registado"));
  h.state->user_event(app::OpenMenu{}, h.loop);  // nothing to open, nothing breaks
  EXPECT_EQ(h.state->layers().size(), 1u);
}

TEST(TrayShell, AFacilityThatCannotStartIsReportedAsSuch) {
  log::Capture capture;
  NativeLog native;
  TrayFacilities facilities = working(native);
  facilities.register_hotkey = [](std::function<void()>) {
    // Fails with ErrorCode::unsupported rather than busy; the expected log line differs from the
    // "indisponível" wording of the busy case.
    return Result<std::unique_ptr<app::HotkeyRegistration>>(fail("sem janela", ErrorCode::unsupported));
  };
  Harness h(std::move(facilities));
  EXPECT_TRUE(capture.contains("sem atalhos globais: sem janela"));
}

}  // namespace
}  // namespace nivora::tray

namespace nivora::tray {
namespace {

TEST(WebAddress, OnlyHttpAddressesReachTheSystemOpener) {
  struct Case {
    const char* address;
    bool web;
  };
  const Case cases[] = {
      {"https://nivora.app/", true},     {"HTTP://127.0.0.1:8080/", true},
      {"file:///C:/Windows/notepad.exe", false}, {"C:\\Windows\\System32\\calc.exe", false},
      {"https://", false},               {"https://x/\" evil", false},
      {"javascript:alert(1)", false},    {"https://x/\nline", false},
  };
  // The address is streamed with the expectation so that a failure names its case.
  for (const Case& c : cases) EXPECT_EQ(is_web_address(c.address), c.web) << c.address;
}

}  // namespace
}  // namespace nivora::tray
