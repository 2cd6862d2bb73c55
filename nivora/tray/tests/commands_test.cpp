// The menu commands as the user reaches them: a MenuCommand posted to the state.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "fakes.h"
#include "nivora/app/app_state.h"
#include "nivora/log.h"
#include "nivora/prefs/prefs_file.h"
#include "nivora/render/recording.h"

namespace nivora::app {
namespace {

using namespace testing;

// Records the dialogs and refreshes the commands ask of the shell.
struct ShellLog {
  // Counts every refresh_menu call, so a test can tell which commands changed the menu state by
  // comparing counts before and after.
  int refreshes = 0;
  std::vector<std::string> opened;
  std::vector<std::string> errors;
  // When set, open_web_page still records the address but then returns this error.
  std::optional<Error> browser_error;
};

// Reports into a ShellLog held by reference, because the shell itself is moved into AppState and
// the fixture has to read what it saw afterwards.
class RecordingShell final : public Shell {
public:
  explicit RecordingShell(ShellLog& log) : log_(log) {}
  void refresh_menu(const MenuState&) override { ++log_.refreshes; }
  Status open_web_page(const std::string& address) override {
    log_.opened.push_back(address);
    if (log_.browser_error) return *log_.browser_error;
    return Done{};
  }
  // Stores the title and text joined by ": ", which is the form the update test compares against.
  void show_error(const std::string& title, const std::string& text) override {
    log_.errors.push_back(title + ": " + text);
  }

private:
  ShellLog& log_;
};

class Commands : public ::testing::Test {
protected:
  void SetUp() override {
    // The fixture's own address goes into the folder name, so each test instance gets a separate
    // folder under the temp directory.
    dir_ = std::filesystem::temp_directory_path() /
           ("nivora-commands-" + std::to_string(reinterpret_cast<std::uintptr_t>(this)));
    std::filesystem::create_directories(dir_ / "updates");
    // The single monitor's 1.5 factor is what the corner test multiplies by: 24 × 1.5 = 36.
    platform_.monitor_list = {monitor_at("0x1", 0, 0, 800, 600, 1.5)};
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  void start(Preferences prefs = {}) {
    // The preferences are written to disk before AppState exists, so it starts from them just as
    // it would from a real file.
    ASSERT_TRUE(save_prefs(prefs, dir_ / "prefs.json").ok());
    AppSources sources;
    sources.prefs_file = dir_ / "prefs.json";
    sources.staging_folder = dir_ / "updates";
    // The season is fixed to summer with the tide effect, so automatic mode starts on tide.
    sources.season = [] { return SeasonClock{Season::summer, EffectKind::tide}; };
    sources.shell = std::make_unique<RecordingShell>(shell_);
    sources.website = "https://example.test";
    // Records each version it is asked to install and fails with install_error_ whenever that is
    // set.
    sources.install_update = [this](const update::Ready& ready) -> Status {
      installed_.push_back(ready.version);
      if (install_error_) return *install_error_;
      return Done{};
    };
    state_ = std::make_unique<AppState>(platform_, clock_, proxy_,
                                        std::make_shared<render::recording::Instance>(journal_),
                                        std::move(sources));
    state_->resumed(loop_);
  }
  // A person's clicks are further apart than the shortest time between two saves.
  void command(const char* id) {
    clock_.advance(MIN_SAVE_INTERVAL);
    state_->user_event(MenuCommand{id}, loop_);
  }
  // Reads the file back from disk, so the checks see what was saved rather than what AppState
  // holds in memory.
  Preferences saved() const { return load_prefs(dir_ / "prefs.json").prefs; }
  void stage(const std::string& version) {
    const auto folder = dir_ / "updates" / version;
    std::filesystem::create_directories(folder);
    // The file's contents, "new", are also what the Ready record's sha256 is computed from.
    std::ofstream(folder / "Nivora App.exe") << "new";
    ASSERT_TRUE(update::write_ready(dir_ / "updates",
                                    update::Ready{version, folder / "Nivora App.exe", false, sha256_hex("new")})
                    .ok());
  }

  std::filesystem::path dir_;
  FakePlatform platform_;
  FakeClock clock_;
  FakeLoop loop_;
  std::shared_ptr<FakeProxy> proxy_ = std::make_shared<FakeProxy>();
  std::shared_ptr<render::recording::Journal> journal_ = std::make_shared<render::recording::Journal>();
  ShellLog shell_;
  std::vector<std::string> installed_;
  std::optional<Error> install_error_;
  std::unique_ptr<AppState> state_;
};

TEST_F(Commands, EachSettingIsAppliedSavedAndShown) {
  struct Case {
    const char* id;
    bool (*holds)(const Preferences&);
  };
  // The cases run in order on one state, and each one must change something away from the
  // defaults; for example icicles start on (see the reset test), so "set:icicles" turns them off.
  const Case cases[] = {
      {"intensity:low", [](const Preferences& p) { return p.intensity == Level::low; }},
      {"set:icicles", [](const Preferences& p) { return !p.icicles; }},
      {"set:auto_plow", [](const Preferences& p) { return !p.auto_plow; }},
      {"set:frost_band:high", [](const Preferences& p) { return p.frost_band == Level::high; }},
      {"set:snow_amount:low", [](const Preferences& p) { return p.snow_amount == Level::low; }},
      {"set:snow_thickness:high", [](const Preferences& p) { return p.snow_thickness == Level::high; }},
      {"set:snow_speed:low", [](const Preferences& p) { return p.snow_speed == Level::low; }},
      {"set:corners:small", [](const Preferences& p) { return p.corners == Corners::small; }},
      {"effect:mist", [](const Preferences& p) { return p.effect == "mist"; }},
      {"effect:auto", [](const Preferences& p) { return p.effect == "auto"; }},
      {"pause", [](const Preferences& p) { return p.paused; }},
  };
  start();
  for (const Case& c : cases) {
    const int refreshes = shell_.refreshes;
    command(c.id);
    EXPECT_TRUE(c.holds(state_->preferences())) << c.id;
    EXPECT_TRUE(c.holds(saved())) << c.id << " is on disk";
    // Every command that changes a setting is expected to cause exactly one refresh.
    EXPECT_EQ(shell_.refreshes, refreshes + 1) << c.id << " refreshes the menu";
  }
}

// A burst of commands (a stuck key, a flood of bus calls) writes the file a few times,
// not once per command, and the state after the last one is what stays on disk.
TEST_F(Commands, ABurstOfCommandsIsSavedOnceItEndsAndTheLastStateLands) {
  start();
  const auto written = [&] { return std::filesystem::last_write_time(dir_ / "prefs.json"); };
  command("intensity:low");
  const auto first = written();
  // The clock does not move during these 1000 events, so none of them may save; the last one, i =
  // 999, is odd and so sets high.
  for (int i = 0; i < 1000; ++i) state_->user_event(MenuCommand{i % 2 ? "intensity:high" : "intensity:medium"}, loop_);
  EXPECT_EQ(saved().intensity, Level::low) << "the burst waits for the save interval";
  EXPECT_EQ(written(), first);
  // Once the interval has passed, about_to_wait writes the pending save with the final state,
  // high.
  clock_.advance(MIN_SAVE_INTERVAL);
  state_->about_to_wait(loop_);
  EXPECT_EQ(saved().intensity, Level::high);
  EXPECT_EQ(state_->preferences().intensity, Level::high);
}

// Reset brings every other setting back to its default: icicles and auto_plow on, snow_amount
// medium, and no custom radius.
TEST_F(Commands, RestoringDefaultsKeepsIntensityAndPause) {
  Preferences prefs;
  prefs.intensity = Level::high;
  prefs.paused = true;
  prefs.icicles = false;
  prefs.snow_amount = Level::low;
  prefs.corner_radius = 3.0;
  start(prefs);
  command("set:reset");
  const Preferences p = saved();
  EXPECT_EQ(p.intensity, Level::high);
  EXPECT_TRUE(p.paused);
  EXPECT_TRUE(p.icicles);
  EXPECT_TRUE(p.auto_plow);
  EXPECT_EQ(p.snow_amount, Level::medium);
  EXPECT_FALSE(p.corner_radius);
}

TEST_F(Commands, APresetCornerSizeReplacesACustomRadiusOnEveryLayer) {
  Preferences prefs;
  prefs.corner_radius = 5.0;
  start(prefs);
  // Choosing a preset clears the custom radius from the file and marks the layer's scene as
  // changed, so it is drawn again.
  command("set:corners:large");
  EXPECT_FALSE(saved().corner_radius);
  EXPECT_FLOAT_EQ(state_->layers().front().scene.corner_radius, 24.0f * 1.5f);
  EXPECT_TRUE(state_->layers().front().scene.changed);
}

// Automatic mode already shows tide here, so choosing tide only saves the choice; the effect
// object stays the same and nothing about effects is logged.
TEST_F(Commands, NamingTheKindAutomaticModeAlreadyShowsKeepsTheEffect) {
  start();
  ASSERT_EQ(state_->active_kind(), EffectKind::tide);
  const Effect* before = state_->layers().front().effect.get();
  log::Capture capture;
  command("effect:tide");
  EXPECT_EQ(saved().effect, "tide");
  EXPECT_EQ(state_->layers().front().effect.get(), before) << "no new effect";
  EXPECT_FALSE(capture.contains("efeito"));
  // A different kind replaces the effect and logs the change as "tide → frost".
  command("effect:frost");
  EXPECT_TRUE(capture.contains("efeito tide → frost"));
  EXPECT_EQ(state_->layers().front().effect->kind(), EffectKind::frost);
}

TEST_F(Commands, LowIntensityOnBatteryIsHalved) {
  platform_.power.on_battery = true;
  start();
  command("intensity:low");
  // 0.15 is half of what low gives when not on battery, 0.3.
  EXPECT_NEAR(state_->effect_intensity(), 0.15f, 1e-6f) << "what every layer's effect is given";
}

TEST_F(Commands, StartAtLoginTogglesAndReportsFailures) {
  start();
  command("autostart");
  EXPECT_TRUE(platform_.start_at_login);
  command("autostart");
  EXPECT_FALSE(platform_.start_at_login);
  log::Capture capture;
  // The third toggle fails, and the failure is expected in the log under the start-at-login label.
  platform_.start_at_login_error = fail("acesso negado");
  command("autostart");
  EXPECT_TRUE(capture.contains("iniciar com o sistema: acesso negado"));
}

TEST_F(Commands, IgnoredAndEndingCommandsSaveNothing) {
  start();
  const auto written = std::filesystem::last_write_time(dir_ / "prefs.json");
  const int refreshes = shell_.refreshes;
  // Among these are an unknown kind, an empty kind, an unknown command and a level that does not
  // exist; none of them may refresh the menu or write the file.
  for (const char* id : {"effect:snow", "effect:", "nonsense", "intensity:max"}) command(id);
  EXPECT_EQ(shell_.refreshes, refreshes);
  EXPECT_FALSE(loop_.exited);
  // Quit ends the loop without saving and without refreshing.
  command("quit");
  EXPECT_TRUE(loop_.exited);
  EXPECT_EQ(std::filesystem::last_write_time(dir_ / "prefs.json"), written);
  EXPECT_EQ(shell_.refreshes, refreshes);
}

TEST_F(Commands, UnknownSettingsStillRefresh) {
  start();
  const int refreshes = shell_.refreshes;
  // Unlike the ignored commands above, an unknown "set:" name still refreshes the menu.
  command("set:sparkles");
  EXPECT_EQ(shell_.refreshes, refreshes + 1);
}

TEST_F(Commands, UpdatesInstallTheStagedVersionOrOpenTheWebsite) {
  start();
  command("update:install");
  // With nothing staged, install falls back to opening the website, with a trailing slash added to
  // its address.
  EXPECT_EQ(shell_.opened, std::vector<std::string>{"https://example.test/"}) << "nothing staged";
  EXPECT_TRUE(installed_.empty());
  command("update:download");
  EXPECT_EQ(shell_.opened.size(), 2u);

  // A staged version whose install fails is still passed to install_update, is logged, and is
  // shown once as an error dialog, while the program keeps running.
  stage("9.0.0");
  install_error_ = fail("a cópia falhou");
  log::Capture capture;
  command("update:install");
  EXPECT_EQ(installed_, std::vector<std::string>{"9.0.0"});
  EXPECT_TRUE(capture.contains("atualizações: a cópia falhou"));
  ASSERT_EQ(shell_.errors.size(), 1u);
  EXPECT_EQ(shell_.errors[0], "Nivora App: Something went wrong (a cópia falhou). Please try again later.");
  EXPECT_FALSE(loop_.exited);

  install_error_.reset();
  // A successful install ends the loop, because the new version takes over.
  command("update:install");
  EXPECT_TRUE(loop_.exited) << "the new version runs; this one ends";
}

TEST_F(Commands, ABrowserThatCannotStartIsLogged) {
  shell_.browser_error = fail("rundll32 não encontrado");
  start();
  log::Capture capture;
  command("update:download");
  // The log line names both the address and the shell's error.
  EXPECT_TRUE(capture.contains("não foi possível abrir https://example.test/: rundll32 não encontrado"));
}

TEST(WebsiteAddress, ServerVariableOverridesWhenNotBlank) {
  // Trailing slashes are trimmed from the override, and a blank value counts as no override, which
  // falls back to an https default.
  EXPECT_EQ(website_address("http://127.0.0.1:8080//"), "http://127.0.0.1:8080");
  EXPECT_EQ(website_address("  "), website_address(nullptr));
  EXPECT_TRUE(website_address(nullptr).starts_with("https://"));
}

}  // namespace
}  // namespace nivora::app
