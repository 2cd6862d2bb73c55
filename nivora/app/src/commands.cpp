// The tray menu's commands, on the main thread, one at a time.
#include <array>
#include <utility>

#include "nivora/app/app_state.h"
#include "nivora/log.h"
#include "nivora/update/install.h"

namespace nivora::app {
namespace {

constexpr const char* DIALOG_LOG_TARGET = "nivora_app::dialog";
constexpr const char* UPDATE_LOG_TARGET = "nivora_app::update";

constexpr std::array<std::pair<std::string_view, Corners>, 5> CORNER_IDS = {{
    {"set:corners:auto", Corners::automatic},
    {"set:corners:small", Corners::small},
    {"set:corners:medium", Corners::medium},
    {"set:corners:large", Corners::large},
    {"set:corners:xlarge", Corners::xlarge},
}};

constexpr std::array<std::pair<std::string_view, Level Preferences::*>, 4> LEVEL_SETTINGS = {{
    {"set:frost_band:", &Preferences::frost_band},
    {"set:snow_amount:", &Preferences::snow_amount},
    {"set:snow_thickness:", &Preferences::snow_thickness},
    {"set:snow_speed:", &Preferences::snow_speed},
}};

}  // namespace

void AppState::run_command(std::string_view id, LoopControl& loop) {
  if (!change_state(id, loop)) return;
  // The common tail: every change is saved, shown in the menu and drawn at once.
  save_preferences();
  refresh_menu();
  next_frame_ = clock_.now();
}

bool AppState::change_state(std::string_view id, LoopControl& loop) {
  if (id.starts_with("effect:")) {
    const std::string_view name = id.substr(7);
    if (name != "auto" && !parse_effect_id(name)) return false;
    prefs_.effect = std::string(name);
    apply_selected_effect();
    return true;
  }
  if (id.starts_with("intensity:")) {
    const auto level = parse_level(id.substr(10));
    if (!level) return false;
    prefs_.intensity = *level;
    apply_intensity();
    return true;
  }
  if (id == "pause") {
    prefs_.paused = !prefs_.paused;
    recompute_policy();
    return true;
  }
  if (id == "special") {
    call_special();
    return true;
  }
  if (id == "autostart") {
    toggle_start_at_login();
    return true;
  }
  if (id == "quit") {
    loop.exit();
    return false;
  }
  if (id.starts_with("set:")) {
    if (id == "set:icicles") {
      prefs_.icicles = !prefs_.icicles;
    } else if (id == "set:auto_plow") {
      prefs_.auto_plow = !prefs_.auto_plow;
    } else if (id == "set:reset") {
      restore_snow_defaults(prefs_);
    }
    for (const auto& [corner_id, corners] : CORNER_IDS) {
      if (id == corner_id) {
        prefs_.corners = corners;
        prefs_.corner_radius.reset();
      }
    }
    for (const auto& [prefix, field] : LEVEL_SETTINGS) {
      if (!id.starts_with(prefix)) continue;
      if (const auto level = parse_level(id.substr(prefix.size()))) prefs_.*field = *level;
    }
    // Unknown settings change nothing but still save and refresh.
    apply_snow_settings();
    return true;
  }
  if (id == "update:install") {
    if (install_staged_update()) {
      loop.exit();
      return false;
    }
    return true;
  }
  if (id.starts_with("update:")) {
    open_website();
    return true;
  }
  log::debug(APP_LOG_TARGET, "comando desconhecido: {}", id);
  return false;
}

void AppState::toggle_start_at_login() {
  const bool enabled = platform_.start_at_login_enabled();
  if (const Status changed = platform_.set_start_at_login(!enabled); !changed.ok()) {
    log::error(APP_LOG_TARGET, "iniciar com o sistema: {}", changed.error());
  }
}

bool AppState::install_staged_update() {
  const auto record = update::read_ready(staging_folder_);
  if (!record) {
    open_website();
    return false;
  }
  const Status installed = install_update_ ? install_update_(*record) : update::install_update(*record);
  if (installed.ok()) return true;
  log::error(UPDATE_LOG_TARGET, "atualizações: {}", installed.error());
  shell_->show_error(translator_.tr("dlg-title"), translator_.tr("dlg-error", {{"detail", installed.error()}}));
  return false;
}

void AppState::open_website() {
  const std::string address = website_ + "/";
  if (const Status opened = shell_->open_web_page(address); !opened.ok()) {
    log::error(DIALOG_LOG_TARGET, "não foi possível abrir {}: {}", address, opened.error());
  }
}

}  // namespace nivora::app
