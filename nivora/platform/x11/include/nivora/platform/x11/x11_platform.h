// The Platform of X11 desktops: XRandR monitors with dock struts as taskbars, ARGB
// override-redirect layer windows that every click passes through, the EWMH client list
// as the desktop, sysfs power supplies and an XDG autostart entry.
#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <vector>

#include "nivora/app/platform.h"
#include "nivora/platform/x11/connection.h"

namespace nivora::platform::x11 {

struct X11PlatformOptions {
  std::filesystem::path autostart_file;  // the XDG autostart entry of this program
  std::filesystem::path executable;      // what the entry starts
  std::filesystem::path power_supply_dir = "/sys/class/power_supply";
};

class SessionLock;

class X11Platform final : public app::Platform {
public:
  // Watches the screen, the compositor and the desktop settings through `connection`.
  X11Platform(Connection& connection, X11PlatformOptions options);
  ~X11Platform() override;

  std::vector<app::MonitorInfo> monitors() override;
  Result<std::unique_ptr<app::LayerWindow>> create_window(const app::WindowAttributes& attributes) override;
  // Result<Done> rather than Status: Xlib defines Status as a macro.
  Result<Done> prepare_layer_window(app::LayerWindow& window, const app::MonitorInfo& monitor) override;
  void restack_layers() override;
  std::vector<app::DesktopWindow> desktop_windows() override;
  std::optional<app::PointF64> cursor_position() override;
  app::PowerState power_state() override;
  bool start_at_login_enabled() override;
  Result<Done> set_start_at_login(bool enabled) override;
  bool supports_start_at_login() const override { return true; }
  double default_corner_radius() const override;

private:
  // The desktop's DPI as its settings daemon publishes it now: XSETTINGS "Xft/DPI",
  // else "Xft.dpi" of the X resources.
  std::optional<double> desktop_dpi();
  // XSETTINGS "Xft/DPI" from the current manager, whose changes are then watched.
  std::optional<double> xsettings_dpi_now();
  // Screen, monitor, settings, strut and compositor changes; true when the layers
  // should follow.
  bool on_event(XEvent& event);
  bool layout_event(XEvent& event);
  // Whether the event may have put a window above the layers (or a popup below them).
  bool stacking_event(const XEvent& event);
  void compositor_changed(bool running);
  // The MIT-SCREEN-SAVER extension's state: on while the server blanks or a locker runs.
  bool screen_saver_on();
  // Whether xscreensaver (which never turns the server's saver on) blanks or locks.
  bool xscreensaver_blanking();
  // Whether its daemon still runs (a root child carries its version).
  bool xscreensaver_running();
  // Puts the layers back in their place in the stack when they are not there.
  void restack_now();
  // The root's children among `children` that frame a managed window.
  std::set<std::uint32_t> managed_frames(const std::vector<xcb_window_t>& children);

  Connection& x_;
  X11PlatformOptions options_;
  std::shared_ptr<std::set<unsigned long>> layers_ = std::make_shared<std::set<unsigned long>>();
  std::vector<std::uint32_t> last_stacking_;
  bool stacking_dirty_ = true;
  std::map<std::uint32_t, std::uint32_t> frames_;  // each managed client's root child
  std::map<unsigned long, unsigned long> below_;   // each root child's sibling below, last seen
  bool compositor_ = false;
  Atom compositor_selection_ = 0;
  int randr_event_base_ = 0;
  int xfixes_event_base_ = 0;
  std::set<unsigned long> docks_;  // whose strut changes are watched
  Atom xsettings_selection_ = 0;
  unsigned long xsettings_owner_ = 0;  // whose settings changes are watched
  std::unique_ptr<SessionLock> lock_;                  // logind
  std::unique_ptr<SessionLock> screen_saver_service_;  // org.freedesktop.ScreenSaver
  enum class Xscreensaver { showing, blanked, locked };
  Xscreensaver xscreensaver_ = Xscreensaver::showing;  // what it last published
  std::uint32_t xscreensaver_daemon_ = 0;              // its window, once found
  bool locked_ = false;
  bool screen_saver_extension_ = false;
  bool screen_saver_was_on_ = false;
};

// The user's autostart entry path: $XDG_CONFIG_HOME/autostart (or ~/.config/autostart).
std::filesystem::path default_autostart_file();

}  // namespace nivora::platform::x11
