// Creation, event dispatch, initialisation and the operations other code calls.
#include "nivora/app/app_state.h"

#include <utility>

#include "nivora/i18n/language.h"
#include "nivora/log.h"
#include "nivora/prefs/prefs_file.h"
#include "nivora/update/staging.h"

namespace nivora::app {
namespace {

SeasonClock read_or_default(const std::function<SeasonClock()>& season) {
  return season ? season() : SeasonClock{};
}

}  // namespace

AppState::AppState(Platform& platform, Clock& clock, std::shared_ptr<EventProxy> proxy,
                   std::shared_ptr<render::gpu::Instance> gpu, AppSources sources)
    : platform_(platform),
      clock_(clock),
      proxy_(std::move(proxy)),
      gpu_instance_(std::move(gpu)),
      prefs_store_(sources.prefs_file),
      prefs_(prefs_store_.loaded()),
      translator_(load_catalogues(choose_language(sources.ui_languages))),
      read_season_(std::move(sources.season)),
      season_(read_or_default(read_season_)),
      seeds_(EffectSeedState::from_time_ns(sources.seed_time_ns)),
      staging_folder_(sources.staging_folder),
      install_update_(std::move(sources.install_update)),
      website_(std::move(sources.website)),
      updates_(std::move(sources.updates)),
      stats_(sources.stats_enabled),
      governor_(sources.governor_enabled),
      process_cpu_time_(std::move(sources.process_cpu_time)),
      shell_(sources.shell ? std::move(sources.shell) : std::make_unique<Shell>()) {
  const Instant now = clock_.now();
  last_tick_ = next_frame_ = last_power_check_ = last_monitor_check_ = last_housekeeping_ = now;
  last_scan_ = now - SCAN_INTERVAL;
  policy_ = Policy{!prefs_.paused, MAINS_FPS, MAINS_INTENSITY_SCALE};
  if (const auto ready = update::read_ready(sources.staging_folder)) update_version_ = ready->version;
  active_kind_ = wanted_kind();
  log::info(APP_LOG_TARGET, "estação {}, efeito automático {}, ativo {}", season_name(season_.season),
            effect_id(season_.effect), effect_id(active_kind_));
}

AppState::~AppState() {
  // Tray and hotkey first, then the layers (effects, surfaces, windows), then the GPU objects.
  shell_.reset();
  layers_.clear();
  gpu_context_.reset();
}

void AppState::resumed(LoopControl&) {
  if (initialised_) return;
  initialise();
}

void AppState::window_event(const WindowEvent& event, LoopControl&) {
  switch (event.kind) {
    case WindowEventKind::resized:
    case WindowEventKind::scale_changed:
      last_monitor_check_ = clock_.now() - MONITOR_CHECK_INTERVAL;
      break;
    case WindowEventKind::close_requested:
      log::debug(APP_LOG_TARGET, "pedido de fecho ignorado para {}", event.window_id);
      break;
    case WindowEventKind::other:
      break;
  }
}

void AppState::user_event(UserEvent event, LoopControl& loop) {
  if (auto* command = std::get_if<MenuCommand>(&event)) {
    run_command(command->id, loop);
  } else if (auto* checked = std::get_if<UpdateChecked>(&event)) {
    on_update_checked(*checked);
  } else if (!layers_.empty()) {
    // Without a layer there is nothing the menu could act on.
    shell_->open_menu();
  }
}

void AppState::about_to_wait(LoopControl& loop) {
  if (initialised_) tick(loop);
}

void AppState::initialise() {
  initialised_ = true;
  power_ = platform_.power_state();
  policy_ = compute_policy(power_, prefs_.paused);
  recreate_layers();
  if (const Status tray = shell_->create_tray(translator_, menu_state(), proxy_); !tray.ok()) {
    log::error(APP_LOG_TARGET, "não foi possível criar o ícone da barra: {}", tray.error());
  }
  shell_->register_hotkey(proxy_);
  refresh_menu();
}

void AppState::on_update_checked(const UpdateChecked& event) {
  update_check_running_ = false;
  if (event.version) update_version_ = event.version;
  refresh_menu();
}

EffectKind AppState::wanted_kind() const {
  return selected_effect(prefs_).value_or(season_.effect);
}

void AppState::apply_selected_effect() {
  const EffectKind wanted = wanted_kind();
  if (wanted == active_kind_) return;
  log::info(APP_LOG_TARGET, "efeito {} → {}", effect_id(active_kind_), effect_id(wanted));
  active_kind_ = wanted;
  const float intensity = effect_intensity();
  const SnowSettings snow = effect_snow_settings();
  for (Layer& layer : layers_) {
    // The new effect is in place before the old one goes.
    std::unique_ptr<Effect> fresh = make_effect(active_kind_, seeds_, intensity, snow, layer.scene);
    std::swap(layer.effect, fresh);
  }
  governor_.settle(clock_.now());
}

void AppState::recompute_policy() {
  const Policy next = compute_policy(power_, prefs_.paused);
  if (next == policy_) return;
  log::info(APP_LOG_TARGET, "energia: {} → {}", describe(power_), describe(next));
  const bool scale_changed = next.intensity_scale != policy_.intensity_scale;
  policy_ = next;
  if (scale_changed) apply_intensity();
}

void AppState::refresh_menu() { shell_->refresh_menu(menu_state()); }

MenuState AppState::menu_state() const {
  MenuState menu;
  menu.prefs = prefs_;
  menu.season = season_;
  menu.active = active_kind_;
  menu.supports_start_at_login = platform_.supports_start_at_login();
  if (menu.supports_start_at_login) menu.start_at_login = platform_.start_at_login_enabled();
  menu.update_version = update_version_;
  menu.prefs_unsaved = prefs_unsaved();
  return menu;
}

float AppState::effect_intensity() const {
  return intensity_value(prefs_.intensity) * policy_.intensity_scale;
}

SnowSettings AppState::effect_snow_settings() const { return snow_settings(prefs_); }

void AppState::apply_intensity() {
  const float intensity = effect_intensity();
  for (Layer& layer : layers_) layer.effect->set_intensity(intensity);
}

void AppState::apply_snow_settings() {
  const SnowSettings snow = effect_snow_settings();
  const double system_radius = platform_.default_corner_radius();
  for (Layer& layer : layers_) {
    layer.scene.corner_radius = scene_corner_radius(prefs_, system_radius, layer.monitor.scale);
    layer.scene.changed = true;
    layer.effect->set_snow_settings(snow);
  }
}

void AppState::call_special() {
  for (Layer& layer : layers_) layer.effect->special();
}

void AppState::save_preferences() { prefs_store_.request(prefs_, clock_.now()); }

}  // namespace nivora::app
