// An AppState on fake monitors, a fake clock and the recording GPU backend.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "fakes.h"
#include "nivora/app/app_state.h"
#include "nivora/log.h"
#include "nivora/render/recording.h"

namespace nivora::app::testing {

// A fresh folder under the system's temporary folder, removed with the object.
class TemporaryFolder {
public:
  TemporaryFolder();
  ~TemporaryFolder();
  TemporaryFolder(const TemporaryFolder&) = delete;
  TemporaryFolder& operator=(const TemporaryFolder&) = delete;
  const std::filesystem::path& path() const { return path_; }

private:
  std::filesystem::path path_;
};

void write_text(const std::filesystem::path& path, const std::string& text);

// Records what the state asked of the tray and the hotkey.
class FakeShell final : public Shell {
public:
  struct Calls {
    int trays = 0;
    int hotkeys = 0;
    int refreshes = 0;
    int menus_opened = 0;
    std::optional<bool> start_at_login;
    bool destroyed_before_layers = false;
  };
  FakeShell(std::shared_ptr<Calls> calls, const FakePlatform* platform, std::optional<Error> tray_error)
      : calls_(std::move(calls)), platform_(platform), tray_error_(std::move(tray_error)) {}
  ~FakeShell() override { calls_->destroyed_before_layers = !platform_->alive_windows.empty(); }

  Status create_tray(const Translator&, const MenuState& menu, std::shared_ptr<EventProxy>) override {
    ++calls_->trays;
    calls_->start_at_login = menu.start_at_login;
    if (tray_error_) return *tray_error_;
    return Done{};
  }
  void register_hotkey(std::shared_ptr<EventProxy>) override { ++calls_->hotkeys; }
  void refresh_menu(const MenuState&) override { ++calls_->refreshes; }
  void open_menu() override { ++calls_->menus_opened; }

private:
  std::shared_ptr<Calls> calls_;
  const FakePlatform* platform_;
  std::optional<Error> tray_error_;
};

// Counts started checks; the test posts their result by hand.
class FakeUpdates final : public UpdateChecker {
public:
  bool available() const override { return usable; }
  bool start(std::shared_ptr<EventProxy>) override {
    ++started;
    return thread_starts;
  }
  bool usable = true;
  bool thread_starts = true;
  int started = 0;
};

class AppTest : public ::testing::Test {
protected:
  AppTest();
  ~AppTest() override;

  // One 1920 × 1080 monitor with a full-width bottom taskbar of 40 px.
  static MonitorInfo office_monitor();

  // Creates the state with the sources as the test has set them up.
  void create();
  // Creates, then delivers the first resumed event.
  void start();
  void tick() { app->about_to_wait(loop); }
  // Moves the clock and ticks.
  void tick_after(Duration d) {
    clock.advance(d);
    tick();
  }
  // Ticks at each frame deadline for `frames` frames.
  void run_frames(int frames);

  std::size_t journal_count(const std::string& prefix) const { return journal->count(prefix); }
  std::size_t presents() const { return journal_count("present"); }
  const Layer& layer(std::size_t i) const { return app->layers().at(i); }

  log::Capture capture{log::Filter::parse("trace")};
  FakeClock clock;
  FakePlatform platform;
  FakeLoop loop;
  std::shared_ptr<FakeProxy> proxy = std::make_shared<FakeProxy>();
  std::shared_ptr<render::recording::Journal> journal = std::make_shared<render::recording::Journal>();
  std::shared_ptr<render::recording::Instance> gpu = std::make_shared<render::recording::Instance>(journal);
  std::shared_ptr<FakeShell::Calls> shell_calls = std::make_shared<FakeShell::Calls>();
  std::optional<Error> tray_error;
  std::shared_ptr<FakeUpdates> updates = std::make_shared<FakeUpdates>();
  SeasonClock season{Season::winter, EffectKind::frost};
  int season_reads = 0;
  bool stats = false;
  bool governor = true;
  // A machine on which every frame takes this much processor (and wall) time: the
  // fake processor clock is read at the start and at the end of each frame, and the
  // work happens in between.
  Duration frame_work{};
  TemporaryFolder folder;
  std::optional<std::filesystem::path> prefs_file;
  std::unique_ptr<AppState> app;
};

}  // namespace nivora::app::testing
