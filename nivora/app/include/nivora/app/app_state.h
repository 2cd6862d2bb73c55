// The one application state: preferences, language, the layers with their
// effects, the GPU context, timers and the power policy. It is the event
// handler of the event loop and lives on the main thread only.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "nivora/app/cost_governor.h"
#include "nivora/app/event_loop.h"
#include "nivora/app/frame_stats.h"
#include "nivora/app/layer.h"
#include "nivora/app/platform.h"
#include "nivora/app/power.h"
#include "nivora/app/retry_schedule.h"
#include "nivora/app/shell.h"
#include "nivora/app/update_checker.h"
#include "nivora/base/result.h"
#include "nivora/clock/season.h"
#include "nivora/core/effect.h"
#include "nivora/i18n/translator.h"
#include "nivora/prefs/preferences.h"
#include "nivora/prefs/prefs_file.h"
#include "nivora/render/renderer.h"
#include "nivora/update/staging.h"

namespace nivora::app {

inline constexpr const char* APP_LOG_TARGET = "nivora_app::app";

// Gates of the frame tick.
inline constexpr Duration MONITOR_CHECK_INTERVAL = std::chrono::seconds(3);
inline constexpr Duration POWER_CHECK_INTERVAL = std::chrono::seconds(1);
inline constexpr Duration HOUSEKEEPING_INTERVAL = std::chrono::seconds(30);
inline constexpr Duration SCAN_INTERVAL = std::chrono::milliseconds(100);
inline constexpr Duration UPDATE_CHECK_INTERVAL = std::chrono::hours(24);
inline constexpr Duration IDLE_WAKE_INTERVAL = std::chrono::seconds(1);
// A monitor whose layer could not be built is tried again after these delays,
// doubling from the first to the longest.
inline constexpr Duration LAYER_RETRY_FIRST_DELAY = std::chrono::seconds(3);
inline constexpr Duration LAYER_RETRY_LONGEST_DELAY = std::chrono::minutes(5);

// Where AppState takes its settings, language, season and helpers from.
// `AppSources::system()` gives the real program's.
struct AppSources {
  std::optional<std::filesystem::path> prefs_file;      // none: defaults, never saved
  std::optional<std::filesystem::path> staging_folder;  // none: no staged update
  std::vector<std::string> ui_languages;                // most preferred first
  std::function<SeasonClock()> season;                  // read at creation and every 30 s
  bool stats_enabled = false;                           // NIVORA_STATS is present
  bool governor_enabled = true;                         // NIVORA_GOVERNOR is not "off"
  // The process's processor time so far; empty: a tick's wall time stands for it.
  std::function<std::optional<Duration>()> process_cpu_time;
  std::int64_t seed_time_ns = 1;                        // system time, seeds the effects
  std::shared_ptr<UpdateChecker> updates;               // null: no update checks
  std::unique_ptr<Shell> shell;                         // null: no tray, menu or hotkey
  // Installs a staged update and starts it. Empty: the update module's installer.
  std::function<Status(const update::Ready&)> install_update;
  std::string website;  // the product website's base address, without a trailing "/"

  static AppSources system();
};

// The website's base address: NIVORA_SERVER when set and not blank, else the built-in
// address; trailing "/" removed.
std::string website_address(const char* server_variable);

// True when NIVORA_STATS is set, whatever its value (empty included).
bool stats_requested(const std::function<const char*(const char*)>& getenv);

class AppState final : public EventHandler {
public:
  // Loads the preferences, picks the catalogue, reads the season clock and the
  // staged update, and logs the season line. No window exists yet.
  AppState(Platform& platform, Clock& clock, std::shared_ptr<EventProxy> proxy,
           std::shared_ptr<render::gpu::Instance> gpu, AppSources sources);
  ~AppState() override;
  AppState(const AppState&) = delete;
  AppState& operator=(const AppState&) = delete;

  // --- EventHandler ---
  void resumed(LoopControl& loop) override;
  void window_event(const WindowEvent& event, LoopControl& loop) override;
  void user_event(UserEvent event, LoopControl& loop) override;
  void about_to_wait(LoopControl& loop) override;

  // --- Operations for the menu commands and the tray ---
  // Replaces every layer's effect when the wanted kind differs from the active one.
  void apply_selected_effect();
  // Derives the policy from the stored power state and the pause preference.
  void recompute_policy();
  void refresh_menu();
  // What the tray menu shows now.
  MenuState menu_state() const;
  // Every layer's effect gets the intensity level value times the power scale.
  void apply_intensity();
  // Every layer's scene gets the corner radius and `changed`; every effect the snow settings.
  void apply_snow_settings();
  // The special action on every layer's effect.
  void call_special();
  // Saves now, or at the end of a burst of changes (at most a few writes a second).
  void save_preferences();
  // Changes made now will be lost at exit (prefs.json cannot be written, or must not be).
  bool prefs_unsaved() const { return prefs_store_.unsaved(); }
  // Destroys every layer and builds one per monitor.
  void recreate_layers();
  // Failed monitors (by name) and when to try them again.
  const std::map<std::string, RetrySchedule>& layer_retries() const { return layer_retries_; }

  Preferences& preferences() { return prefs_; }
  const Preferences& preferences() const { return prefs_; }
  const Translator& translator() const { return translator_; }
  Platform& platform() const { return platform_; }
  EffectKind active_kind() const { return active_kind_; }
  const SeasonClock& season() const { return season_; }
  const Policy& policy() const { return policy_; }
  const CostGovernor& governor() const { return governor_; }
  const PowerState& power() const { return power_; }
  const std::optional<std::string>& update_version() const { return update_version_; }
  bool update_check_running() const { return update_check_running_; }
  bool initialised() const { return initialised_; }
  const std::vector<Layer>& layers() const { return layers_; }
  const std::optional<render::GpuContext>& gpu_context() const { return gpu_context_; }
  float effect_intensity() const;
  SnowSettings effect_snow_settings() const;

private:
  void initialise();
  void tick(LoopControl& loop);
  void run_frame(Instant now, LoopControl& loop);
  // What a frame that took `work` of wall time cost: that, the process's processor
  // time between the two readings when both were had, and the GPU time the backend
  // reported.
  FrameCost frame_cost(Duration work, std::optional<Duration> cpu_at_start, std::optional<Duration> cpu_at_end);
  void clear_idle_layers();
  void draw_empty(Layer& layer);
  void check_monitors(Instant now);
  void check_power();
  void housekeeping(Instant now);
  void start_update_check(Instant now);
  void reread_season();
  void scan_desktop();
  void on_update_checked(const UpdateChecked& event);
  // The menu commands; filled by the tray and command code.
  void run_command(std::string_view id, LoopControl& loop);
  // What a recognised command does; false when the id is ignored or ends the program.
  bool change_state(std::string_view id, LoopControl& loop);
  void toggle_start_at_login();
  // True when the program is ending for the new version.
  bool install_staged_update();
  void open_website();
  Result<Layer> build_layer(const MonitorInfo& monitor);
  // Builds the monitor's layer, or logs why not (at error the first time, at debug
  // when it fails again) and schedules the next attempt.
  std::optional<Layer> try_layer(const MonitorInfo& monitor, Instant now);
  // Tries again for the monitors whose layer could not be built and whose retry is
  // due, keeping the others.
  void add_missing_layers(Instant now);
  EffectKind wanted_kind() const;

  Platform& platform_;
  Clock& clock_;
  std::shared_ptr<EventProxy> proxy_;
  std::shared_ptr<render::gpu::Instance> gpu_instance_;

  PrefsStore prefs_store_;  // before prefs_, which starts as what it read
  Preferences prefs_;
  Translator translator_;
  std::function<SeasonClock()> read_season_;
  SeasonClock season_;
  EffectKind active_kind_ = EffectKind::frost;
  EffectSeedState seeds_;

  // Released last: every layer's renderer uses it.
  std::optional<render::GpuContext> gpu_context_;
  std::vector<MonitorInfo> monitors_;  // as the layers were built from them
  std::vector<Layer> layers_;
  std::map<std::string, RetrySchedule> layer_retries_;

  std::optional<std::filesystem::path> staging_folder_;
  std::function<Status(const update::Ready&)> install_update_;
  std::string website_;

  std::shared_ptr<UpdateChecker> updates_;
  std::optional<std::string> update_version_;
  bool update_check_running_ = false;
  std::optional<Instant> last_update_check_;

  Instant last_tick_;
  Instant next_frame_;
  Instant last_scan_;
  Instant last_power_check_;
  Instant last_monitor_check_;
  Instant last_housekeeping_;

  PowerState power_;
  Policy policy_;
  FrameStats stats_;
  CostGovernor governor_;
  std::function<std::optional<Duration>()> process_cpu_time_;
  bool initialised_ = false;
  bool idle_cleared_ = false;

  // Reused by every scan so that steady frames do not allocate.
  std::vector<DesktopWindow> desktop_;
  std::vector<SceneWindow> layer_windows_;
  FrameOutput empty_frame_;
  std::optional<PointF64> cursor_;

  // Destroyed first: the tray icon goes, then the hotkey, before the layers.
  std::unique_ptr<Shell> shell_;
};

}  // namespace nivora::app
