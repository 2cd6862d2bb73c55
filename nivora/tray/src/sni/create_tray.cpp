// The Linux tray: the StatusNotifierItem on the session bus.
#include "nivora/tray/native_tray.h"
#include "sni_tray.h"

namespace nivora::tray {

Result<std::unique_ptr<NativeTray>> create_native_tray(const TrayMenu& menu, const IconImage& icon,
                                                       const std::string& tooltip, CommandSink on_command) {
  Result<std::unique_ptr<SniTray>> sni = SniTray::start(menu, icon, tooltip, std::move(on_command));
  if (!sni.ok()) return sni.failure();
  return std::unique_ptr<NativeTray>(std::move(sni).value());
}

}  // namespace nivora::tray
