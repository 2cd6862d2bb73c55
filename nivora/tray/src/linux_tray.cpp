// The Linux tray: the StatusNotifierItem on the session bus for a panel that hosts one,
// and the same menu drawn by GTK for the shortcut, on every desktop. Either alone is
// enough to control the program.
#include "nivora/log.h"
#include "nivora/tray/native_tray.h"
#include "pointer_menu.h"
#include "sni_tray.h"

namespace nivora::tray {
namespace {

constexpr const char* LOG_TARGET = "nivora_app::tray";

class LinuxTray final : public NativeTray {
public:
  LinuxTray(std::unique_ptr<SniTray> item, const TrayMenu& menu, CommandSink sink)
      : item_(std::move(item)), menu_(std::move(sink)) {
    menu_.sync(menu);
  }

  Result<Done> sync(const TrayMenu& menu) override {
    menu_.sync(menu);
    if (!item_) return Done{};
    return item_->sync(menu);
  }

  void open_menu_at_cursor() override {
    if (Result<Done> opened = menu_.popup_at_pointer(); !opened.ok()) log::warn(LOG_TARGET, "menu: {}", opened.error());
  }

private:
  std::unique_ptr<SniTray> item_;
  PointerMenu menu_;
};

}  // namespace

Result<std::unique_ptr<NativeTray>> create_native_tray(const TrayMenu& menu, const IconImage& icon,
                                                       const std::string& tooltip, CommandSink on_command) {
  Result<std::unique_ptr<SniTray>> item = SniTray::start(menu, icon, tooltip, on_command);
  if (!item.ok()) {
    log::warn(LOG_TARGET, "sem ícone na área de notificação ({}); o menu abre com Ctrl+Alt+Super+K", item.error());
  }
  return std::unique_ptr<NativeTray>(
      std::make_unique<LinuxTray>(item.ok() ? std::move(item).value() : nullptr, menu, std::move(on_command)));
}

}  // namespace nivora::tray
