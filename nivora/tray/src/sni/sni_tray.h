// The tray on Linux desktops: a StatusNotifierItem with its menu exported as a D-Bus menu,
// so KDE, GNOME (AppIndicator), XFCE and other hosts draw it natively. The session bus is
// served on a thread of its own that only reads a snapshot of the menu and posts the chosen
// commands. Every process of the session can call it, so every call is checked, bounded and
// answered with an error when it is malformed; none can block the application.
#pragma once

#include <dbus/dbus.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "command_gate.h"
#include "menu_snapshot.h"
#include "nivora/base/result.h"
#include "nivora/tray/native_tray.h"

namespace nivora::tray {

// Ids one call may name: the menu has a few dozen entries.
inline constexpr int MAX_IDS_PER_CALL = 256;
// Largest message the item accepts from the bus.
inline constexpr long MAX_RECEIVED_BYTES = 1024 * 1024;
// Every call the item makes has an answer or an error within this time.
inline constexpr int WATCHER_CALL_TIMEOUT_MS = 2000;
// After the bus connection is lost: the first retry, doubling up to the longest wait.
inline constexpr std::chrono::milliseconds RECONNECT_FIRST_DELAY{500};
inline constexpr std::chrono::milliseconds RECONNECT_MAX_DELAY{30000};
// The icon's pictures the host chooses from: panel sizes, and their doubles on HiDPI screens.
inline constexpr int PIXMAP_SIZES[] = {16, 22, 24, 32, 44, 48, 64};

namespace sni {

// One of the icon's pictures as the item sends it: ARGB32 in network byte order.
struct Pixmap {
  std::int32_t size;
  std::vector<std::uint8_t> argb;
};

}  // namespace sni

// Told on the bus thread whenever the item becomes shown by a watcher (true) or stops
// being (false: refused, the watcher left or the bus was lost).
using HostChange = std::function<void(bool shown)>;

class SniTray final : public NativeTray {
public:
  // Connects to the session bus and publishes the item; registration with a watcher follows
  // in the background, now and whenever a watcher appears. Fails only without a usable bus.
  static Result<std::unique_ptr<SniTray>> start(const TrayMenu& menu, const std::string& tooltip, CommandSink sink,
                                                HostChange on_host_change = {});
  ~SniTray() override;
  SniTray(const SniTray&) = delete;
  SniTray& operator=(const SniTray&) = delete;

  Result<Done> sync(const TrayMenu& menu) override;
  // The host shows this menu itself when the user clicks the item; a program cannot ask it to.
  void open_menu_at_cursor() override {}

private:
  SniTray(CommandSink sink, std::string tooltip, HostChange on_host_change);

  Result<Done> connect();
  void drop_connection();
  void serve();
  void register_with_watcher();
  static void on_registered(DBusPendingCall* pending, void* data);
  // A watcher may run without any host that shows items (a panel without its
  // notification area): it is asked, and the icon counts as shown only with a host.
  void ask_for_host();
  static void on_host_answer(DBusPendingCall* pending, void* data);
  enum class Registration : std::uint8_t { unknown, registered, no_host, refused };
  // Says a change once, however often a flapping watcher comes and goes.
  void registration_changed(Registration now, const std::string& why);
  static DBusHandlerResult on_signal(DBusConnection*, DBusMessage* message, void* data);
  static DBusHandlerResult on_message(DBusConnection* connection, DBusMessage* message, void* data);
  static std::string take(DBusError& error, const char* fallback);
  static DBusMessage* introspection(DBusMessage* message, const char* xml);
  static void append_ids(DBusMessageIter* iter, const std::vector<std::int32_t>& ids);

  void append_item_property(DBusMessageIter* iter, std::string_view name) const;
  DBusMessage* item_call(DBusMessage* message);
  DBusMessage* menu_call(DBusMessage* message);
  DBusMessage* menu_properties(DBusMessage* message);
  DBusMessage* group_properties(DBusMessage* message);
  bool exists(std::int32_t number);
  void clicked(std::int32_t number);

  CommandSink sink_;
  std::vector<sni::Pixmap> pixmaps_;  // the bus thread's
  std::string tooltip_;
  std::mutex bus_mutex_;  // guards bus_ and service_ against the main thread's sync
  DBusConnection* bus_ = nullptr;
  std::string service_;
  std::mutex mutex_;  // guards the snapshot
  sni::MenuSnapshot snapshot_;
  sni::CommandGate gate_;
  // Whether the last registration worked; nothing before the first answer.
  HostChange on_host_change_;
  std::atomic<Registration> registration_{Registration::unknown};
  std::atomic<bool> running_{false};
  std::thread thread_;
};

}  // namespace nivora::tray
