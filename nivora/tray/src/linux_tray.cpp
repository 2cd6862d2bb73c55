// The Linux tray: the StatusNotifierItem on the session bus for a panel that hosts one,
// else the icon in an XEmbed system tray, and the same menu drawn by GTK for the
// shortcut and the XEmbed icon's clicks, on every desktop. Any one of them is enough to
// control the program.
#include "nivora/log.h"
#include "nivora/tray/native_tray.h"
#include "pointer_menu.h"
#include "sni_tray.h"
#include "xembed/system_tray.h"

#include <glib.h>

#include <atomic>

namespace nivora::tray {
namespace {

constexpr const char* LOG_TARGET = "nivora_app::tray";

// What the StatusNotifierItem knows of its host; written on the bus thread, read by the
// XEmbed icon on the main thread. The XEmbed icon waits for the first answer, so that a
// panel that hosts both kinds does not show it twice for a moment.
enum class ItemHost : std::uint8_t { unknown, shown, absent };

class LinuxTray final : public NativeTray {
public:
  LinuxTray(std::unique_ptr<SniTray> item, std::shared_ptr<std::atomic<ItemHost>> host, const TrayMenu& menu,
            const std::string& tooltip, CommandSink sink)
      : item_(std::move(item)), menu_(std::move(sink)) {
    menu_.sync(menu);
    auto system_tray = xembed::SystemTray::start(
        tooltip, [host] { return host->load() == ItemHost::absent; }, [this] { open_menu_at_cursor(); });
    if (system_tray.ok()) {
      system_tray_ = std::move(system_tray).value();
    } else {
      log::warn(LOG_TARGET, "sem bandeja do sistema (XEmbed): {}", system_tray.error());
    }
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
  std::unique_ptr<xembed::SystemTray> system_tray_;  // last: gone before the menu its clicks open
};

}  // namespace

// Both icons are drawn at the sizes their hosts ask for.
Result<std::unique_ptr<NativeTray>> create_native_tray(const TrayMenu& menu, const std::string& tooltip,
                                                       CommandSink on_command) {
  auto host = std::make_shared<std::atomic<ItemHost>>(ItemHost::unknown);
  // The bus thread only stores the news and wakes the main loop, whose GLib context runs
  // the XEmbed icon's turn.
  Result<std::unique_ptr<SniTray>> item = SniTray::start(menu, tooltip, on_command, [host](bool shown) {
    host->store(shown ? ItemHost::shown : ItemHost::absent);
    g_main_context_wakeup(nullptr);
  });
  if (!item.ok()) {
    log::warn(LOG_TARGET,
              "sem StatusNotifierItem ({}); o ícone vai para a bandeja do sistema (XEmbed) se houver uma e o menu "
              "abre com Ctrl+Alt+Super+K",
              item.error());
    host->store(ItemHost::absent);
  }
  return std::unique_ptr<NativeTray>(std::make_unique<LinuxTray>(item.ok() ? std::move(item).value() : nullptr, host,
                                                                 menu, tooltip, std::move(on_command)));
}

}  // namespace nivora::tray
