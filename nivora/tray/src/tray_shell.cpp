/*
 * Builds the application shell that owns the tray icon, its menu model and the global hotkey, all
 * created through the platform facilities it is given. create_tray turns the app's MenuState into
 * MenuInputs, builds the TrayMenu model and asks the facility for the native tray. Menu clicks and
 * hotkey presses come back only as events posted through the EventProxy. refresh_menu and
 * open_menu do nothing until create_tray has succeeded.
 */
#include "nivora/tray/tray_shell.h"

#include <algorithm>

#include "nivora/app/app_state.h"
#include "nivora/log.h"

namespace nivora::tray {
namespace {

constexpr const char* TRAY_LOG_TARGET = "nivora_app::tray";
constexpr const char* NO_HOTKEY_FACILITY = "sem ciclo de eventos";

class TrayShell final : public app::Shell {
public:
  explicit TrayShell(TrayFacilities facilities) : facilities_(std::move(facilities)) {}

  ~TrayShell() override {
    // The icon leaves the notification area before the hotkey is released.
    native_.reset();
    // hotkey_ is declared after native_, so it would otherwise be destroyed first.
    hotkey_.reset();
  }

  Status create_tray(const Translator& translator, const app::MenuState& menu,
                     std::shared_ptr<app::EventProxy> proxy) override {
    const MenuInputs in = inputs(menu);
    auto model = std::make_unique<TrayMenu>(translator, in);
    model->refresh(in);
    Result<std::unique_ptr<NativeTray>> created =
        facilities_.create_tray(*model, translator.tr("tooltip"),
                                [proxy](std::string id) { proxy->post(app::MenuCommand{std::move(id)}); });
    // model_ and native_ are set only on success, so after a failure later refreshes and opens
    // stay no-ops.
    if (!created.ok()) return created.failure();
    model_ = std::move(model);
    native_ = std::move(created).value();
    return Done{};
  }

  void register_hotkey(std::shared_ptr<app::EventProxy> proxy) override {
    // hotkey_of gives an empty function when there is no event loop, which ends up here.
    if (!facilities_.register_hotkey) {
      log::warn(app::APP_LOG_TARGET, "sem atalhos globais: {}", NO_HOTKEY_FACILITY);
      return;
    }
    Result<std::unique_ptr<app::HotkeyRegistration>> registered =
        facilities_.register_hotkey([proxy] { proxy->post(app::OpenMenu{}); });
    if (registered.ok()) {
      hotkey_ = std::move(registered).value();
    } else if (registered.code() == ErrorCode::unsupported) {
      log::warn(app::APP_LOG_TARGET, "sem atalhos globais: {}", registered.error());
    } else {
      log::warn(app::APP_LOG_TARGET, "atalho ⌃⌥⌘K indisponível: {}", registered.error());
    }
  }

  void refresh_menu(const app::MenuState& menu) override {
    if (!model_ || !native_) return;
    model_->refresh(inputs(menu));
    if (const Status synced = native_->sync(*model_); !synced.ok())
      log::warn(TRAY_LOG_TARGET, "menu da atualização: {}", synced.error());
  }

  void open_menu() override {
    if (native_) native_->open_menu_at_cursor();
  }

  Status open_web_page(const std::string& address) override {
    if (!is_web_address(address)) return fail("não é um endereço web", ErrorCode::invalid_input);
    if (!facilities_.open_web_page) return fail("sem navegador", ErrorCode::unsupported);
    return facilities_.open_web_page(address);
  }

  void show_error(const std::string& title, const std::string& text) override {
    if (facilities_.show_error) facilities_.show_error(title, text);
  }

private:
  MenuInputs inputs(const app::MenuState& menu) const {
    MenuInputs in;
    in.prefs = menu.prefs;
    in.season = menu.season;
    in.active = menu.active;
    in.supports_start_at_login = menu.supports_start_at_login;
    in.start_at_login = menu.start_at_login;
    in.update_version = menu.update_version;
    // Asked only when there is an update to offer.
    in.install_folder_writable = !in.update_version || facilities_.install_folder_writable();
    in.prefs_unsaved = menu.prefs_unsaved;
    return in;
  }

  TrayFacilities facilities_;
  std::unique_ptr<TrayMenu> model_;
  std::unique_ptr<NativeTray> native_;
  std::unique_ptr<app::HotkeyRegistration> hotkey_;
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

decltype(TrayFacilities::register_hotkey) hotkey_of(app::EventLoop* loop) {
  if (loop == nullptr) return nullptr;
  return [loop](std::function<void()> on_press) { return loop->register_menu_hotkey(std::move(on_press)); };
}

std::unique_ptr<app::Shell> make_tray_shell(TrayFacilities facilities) {
  return std::make_unique<TrayShell>(std::move(facilities));
}

}  // namespace nivora::tray
