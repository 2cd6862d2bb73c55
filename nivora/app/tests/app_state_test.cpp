// Creation, event dispatch, initialisation, the effect selection and the end of the state.
#include <gtest/gtest.h>

#include "app_fixture.h"
#include "nivora/update/staging.h"

namespace nivora::app::testing {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

class AppStateTest : public AppTest {};

TEST_F(AppStateTest, ActiveEffectIsThePreferredKindOrTheSeasons) {
  struct Case {
    const char* effect;
    EffectKind active;
  };
  const Case cases[] = {{"tide", EffectKind::tide}, {"auto", EffectKind::aurora}, {"Tide", EffectKind::aurora}, {"", EffectKind::aurora}};
  season = {Season::winter, EffectKind::aurora};
  for (const Case& c : cases) {
    write_text(*prefs_file, std::string(R"({"effect":")") + c.effect + "\"}");
    create();
    EXPECT_EQ(app->active_kind(), c.active) << c.effect;
    EXPECT_TRUE(capture.contains(std::string("estação winter, efeito automático aurora, ativo ") +
                                 std::string(effect_id(c.active))))
        << c.effect;
  }
}

TEST_F(AppStateTest, CreationReadsTheStagedVersionAndOpensNoWindow) {
  const auto staging = folder.path() / "updates";
  write_text(staging / "9.9.9" / update::STAGED_EXECUTABLE, "new");
  ASSERT_TRUE(update::write_ready(
                  staging, {"9.9.9", staging / "9.9.9" / update::STAGED_EXECUTABLE, false, testing::sha256_hex("new")})
                  .ok());
  create();
  EXPECT_EQ(app->update_version(), "9.9.9");
  EXPECT_EQ(platform.monitor_reads, 0);
  EXPECT_TRUE(app->layers().empty());
  EXPECT_FALSE(app->policy().running == false) << "running unless paused";
}

TEST_F(AppStateTest, StatisticsAreOnWheneverTheVariableExists) {
  struct Case {
    const char* value;
    bool enabled;
  };
  for (const Case& c : {Case{nullptr, false}, Case{"", true}, Case{"0", true}}) {
    EXPECT_EQ(stats_requested([&](const char* name) { return std::string(name) == "NIVORA_STATS" ? c.value : nullptr; }),
              c.enabled)
        << (c.value ? c.value : "(unset)");
  }
}

TEST_F(AppStateTest, InitialisesOnceOnTheFirstResumedEvent) {
  platform.power.on_battery = true;
  start();
  EXPECT_TRUE(app->initialised());
  EXPECT_EQ(app->policy().fps, 15u) << "the power state is read at initialisation";
  EXPECT_FALSE(capture.contains("energia")) << "the initial policy is not logged";
  ASSERT_EQ(app->layers().size(), 1u);
  EXPECT_EQ(shell_calls->trays, 1);
  EXPECT_EQ(shell_calls->start_at_login, std::optional<bool>(false));
  EXPECT_EQ(shell_calls->hotkeys, 1);
  EXPECT_EQ(shell_calls->refreshes, 1);

  app->resumed(loop);
  EXPECT_EQ(platform.monitor_reads, 1) << "later resumed events are ignored";
  EXPECT_EQ(shell_calls->trays, 1);
}

TEST_F(AppStateTest, ATrayFailureIsLoggedAndTheEffectsRunWithoutIt) {
  tray_error = fail("sem área de notificação");
  start();
  EXPECT_TRUE(capture.contains("ERROR nivora_app::app: não foi possível criar o ícone da barra: sem área de notificação"));
  EXPECT_EQ(shell_calls->hotkeys, 1);
  run_frames(3);
  EXPECT_GE(presents(), 3u);
}

TEST_F(AppStateTest, TickBeforeInitialisationDoesNothing) {
  create();
  clock.advance(seconds(5));
  app->about_to_wait(loop);
  EXPECT_FALSE(loop.wake);
  EXPECT_EQ(platform.monitor_reads + platform.power_reads + platform.desktop_reads, 0);
}

TEST_F(AppStateTest, LayerWindowEventsForceAMonitorCheckOrAreIgnored) {
  start();
  tick();
  const int reads = platform.monitor_reads;
  app->window_event({0x100, WindowEventKind::close_requested}, loop);
  app->window_event({0x100, WindowEventKind::other}, loop);
  tick_after(milliseconds(40));
  EXPECT_EQ(platform.monitor_reads, reads);
  EXPECT_TRUE(capture.contains("DEBUG nivora_app::app: pedido de fecho ignorado para 256"));
  EXPECT_EQ(app->layers().size(), 1u);

  for (WindowEventKind kind : {WindowEventKind::resized, WindowEventKind::scale_changed}) {
    const int before = platform.monitor_reads;
    app->window_event({0x100, kind}, loop);
    tick_after(milliseconds(40));
    EXPECT_EQ(platform.monitor_reads, before + 1) << "the next tick re-enumerates the monitors";
  }
}

TEST_F(AppStateTest, UpdateResultsAndMenuRequestsArriveAsUserEvents) {
  start();
  const int refreshes = shell_calls->refreshes;
  app->user_event(UpdateChecked{"2.0.0"}, loop);
  EXPECT_EQ(app->update_version(), "2.0.0");
  app->user_event(UpdateChecked{std::nullopt}, loop);
  EXPECT_EQ(app->update_version(), "2.0.0") << "no news keeps the version already found";
  EXPECT_EQ(shell_calls->refreshes, refreshes + 2);
  app->user_event(OpenMenu{}, loop);
  EXPECT_EQ(shell_calls->menus_opened, 1);
  app->user_event(MenuCommand{"pause"}, loop);
  EXPECT_FALSE(loop.exited);
}

TEST_F(AppStateTest, TheHotkeyOpensNoMenuWhileNoLayerExists) {
  platform.monitor_list.clear();
  start();
  ASSERT_TRUE(app->layers().empty());
  app->user_event(OpenMenu{}, loop);
  EXPECT_EQ(shell_calls->menus_opened, 0);
}

TEST_F(AppStateTest, SeasonIsReadAgainEveryThirtySeconds) {
  start();
  const int reads = season_reads;
  const int refreshes = shell_calls->refreshes;
  tick_after(seconds(29));
  EXPECT_EQ(season_reads, reads);
  tick_after(seconds(1));
  EXPECT_EQ(season_reads, reads + 1);
  EXPECT_EQ(shell_calls->refreshes, refreshes) << "the same season changes nothing";

  season = {Season::winter, EffectKind::aurora};
  tick_after(seconds(30));
  EXPECT_TRUE(capture.contains("INFO nivora_app::app: efeito frost → aurora"));
  EXPECT_EQ(app->active_kind(), EffectKind::aurora);
  EXPECT_EQ(layer(0).effect->kind(), EffectKind::aurora);
  EXPECT_EQ(shell_calls->refreshes, refreshes + 1);
}

TEST_F(AppStateTest, SeasonChangeKeepsAnEffectChosenInThePreferences) {
  write_text(*prefs_file, R"({"effect":"mist"})");
  start();
  const Effect* before = layer(0).effect.get();
  const int refreshes = shell_calls->refreshes;
  season = {Season::spring, EffectKind::dandelions};
  tick_after(seconds(30));
  EXPECT_EQ(app->season().season, Season::spring);
  EXPECT_EQ(layer(0).effect.get(), before) << "the chosen effect stays";
  EXPECT_FALSE(capture.contains("efeito mist"));
  EXPECT_EQ(shell_calls->refreshes, refreshes + 1) << "the menu still shows the new season";
}

TEST_F(AppStateTest, ApplySelectedEffectReplacesEveryLayersEffectOnlyOnAChange) {
  platform.monitor_list.push_back(monitor_at("0x20002", 1920, 0, 1280, 1024));
  start();
  const Effect* first = layer(0).effect.get();
  app->apply_selected_effect();
  EXPECT_EQ(layer(0).effect.get(), first) << "same kind: nothing happens";

  app->preferences().effect = "tide";
  app->apply_selected_effect();
  EXPECT_TRUE(capture.contains("efeito frost → tide"));
  for (const Layer& l : app->layers()) EXPECT_EQ(l.effect->kind(), EffectKind::tide);
}

TEST_F(AppStateTest, EndingRemovesTheTrayBeforeTheLayersAndTheirWindows) {
  platform.monitor_list.push_back(monitor_at("0x20002", 1920, 0, 1280, 1024));
  start();
  EXPECT_EQ(platform.alive_windows.size(), 2u);
  app.reset();
  EXPECT_TRUE(shell_calls->destroyed_before_layers);
  EXPECT_TRUE(platform.alive_windows.empty());
}

}  // namespace
}  // namespace nivora::app::testing
