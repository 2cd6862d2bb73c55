#include "nivora/tray/tray_shell.h"

#include <algorithm>

#include "nivora/app/app_state.h"
#include "nivora/log.h"

namespace nivora::tray {
namespace {

constexpr const char* TRAY_LOG_TARGET = "nivora_app::tray";

class TrayShell final : public app::Shell {
public:
  explicit TrayShell(TrayFacilities facilities) : facilities_(std::move(facilities)) {}

  ~TrayShell() override {
    // The icon leaves the notification area before the hotkey is released.
    native_.reset();
    hotkey_.reset();
  }

  std::optional<std::string> create_tray(const app::AppState& state, std::optional<bool> start_at_login,
                                         std::shared_ptr<app::EventProxy> proxy) override {
    MenuInputs in = inputs(state);
    in.start_at_login = start_at_login;
    auto model = std::make_unique<TrayMenu>(state.translator(), in);
    model->refresh(in);
    TrayResult created = facilities_.create_tray(
        *model, make_icon_image(), state.translator().tr("tooltip"),
        [proxy](std::string id) { proxy->post(app::MenuCommand{std::move(id)}); });
    if (!created.tray) return created.error;
    model_ = std::move(model);
    native_ = std::move(created.tray);
    return std::nullopt;
  }

  void register_hotkey(std::shared_ptr<app::EventProxy> proxy) override {
    HotkeyResult result = facilities_.register_hotkey([proxy] { proxy->post(app::OpenMenu{}); });
    switch (result.failure) {
      case HotkeyResult::Failure::none:
        hotkey_ = std::move(result.hotkey);
        break;
      case HotkeyResult::Failure::facility:
        log::warn(app::APP_LOG_TARGET, "sem atalhos globais: {}", result.error);
        break;
      case HotkeyResult::Failure::registration:
        log::warn(app::APP_LOG_TARGET, "atalho ⌃⌥⌘K indisponível: {}", result.error);
        break;
    }
  }

  void refresh_menu(const app::AppState& state) override {
    if (!model_ || !native_) return;
    model_->refresh(inputs(state));
    if (const auto error = native_->sync(*model_)) log::warn(TRAY_LOG_TARGET, "menu da atualização: {}", *error);
  }

  void open_menu(const app::AppState& state) override {
    if (native_ && !state.layers().empty()) native_->open_menu_at_cursor();
  }

  std::optional<std::string> open_web_page(const std::string& address) override {
    if (!is_web_address(address)) return "não é um endereço web";
    if (!facilities_.open_web_page) return std::string("sem navegador");
    return facilities_.open_web_page(address);
  }

  void show_error(const std::string& title, const std::string& text) override {
    if (facilities_.show_error) facilities_.show_error(title, text);
  }

private:
  MenuInputs inputs(const app::AppState& state) const {
    MenuInputs in;
    in.prefs = state.preferences();
    in.season = state.season();
    in.active = state.active_kind();
    in.supports_start_at_login = state.platform().supports_start_at_login();
    if (in.supports_start_at_login) in.start_at_login = state.platform().start_at_login_enabled();
    in.update_version = state.update_version();
    in.install_folder_writable = !in.update_version || facilities_.install_folder_writable();
    in.prefs_unsaved = state.prefs_unsaved();
    return in;
  }

  TrayFacilities facilities_;
  std::unique_ptr<TrayMenu> model_;
  std::unique_ptr<NativeTray> native_;
  std::unique_ptr<GlobalHotkey> hotkey_;
};

}  // namespace

bool is_web_address(std::string_view address) {
  auto lower_starts = [&](std::string_view prefix) {
    if (address.size() <= prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
      const char c = address[i];
      if ((c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c) != prefix[i]) return false;
    }
    return true;
  };
  const bool controls = std::any_of(address.begin(), address.end(),
                                    [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == '"'; });
  return !controls && (lower_starts("https://") || lower_starts("http://"));
}

std::unique_ptr<app::Shell> make_tray_shell(TrayFacilities facilities) {
  return std::make_unique<TrayShell>(std::move(facilities));
}

}  // namespace nivora::tray
