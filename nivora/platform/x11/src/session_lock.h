// Whether the session is locked (or its screen blanked), as a service on a D-Bus bus
// says: logind's LockedHint of the session on the system bus, or the desktop's screen
// saver (org.freedesktop.ScreenSaver GetActive) on the session bus. Asked without ever
// waiting: each call starts a question when none is out and returns the last answer,
// so a bus that is slow, silent, gone or flooded never holds up the frame loop.
//
// The bus is GDBus's: its own thread reads the socket whatever the caller does, so
// messages nobody asked for (signals any local process may send to this connection)
// are read and dropped instead of queueing in front of logind's answer. Answers and
// their deadlines are delivered on GLib's default main context, which the event loop
// runs; a question that reaches its deadline unanswered ends there, and the next call
// asks again.
#pragma once

#include <gio/gio.h>

#include <chrono>
#include <string>

namespace nivora::platform::x11 {

// One yes-or-no question to one service, and how its answer is logged.
struct LockQuestion {
  const char* bus_variable;     // the environment variable naming the bus
  const char* default_bus;      // the address when it names none (null: no bus then)
  const char* service;
  const char* path;
  const char* interface;
  const char* method;
  GVariant* (*arguments)();     // a floating value, or null for none
  const char* reply_type;
  bool (*read)(GVariant* reply, bool* locked);  // false: the answer says nothing
  const char* source;           // who answered, for the log
  const char* locked_text;
  const char* unlocked_text;
};

// logind's LockedHint of the caller's session, on the system bus.
extern const LockQuestion LOGIND_LOCKED_HINT;
// The desktop's screen saver or locker (GNOME, KDE, xfce4-screensaver, light-locker),
// on the session bus: active while it blanks or locks the screen.
extern const LockQuestion SCREEN_SAVER_ACTIVE;

class SessionLock {
public:
  explicit SessionLock(const LockQuestion& question = LOGIND_LOCKED_HINT) : question_(question) {}
  ~SessionLock();
  SessionLock(const SessionLock&) = delete;
  SessionLock& operator=(const SessionLock&) = delete;

  // The last answer (unlocked until the first one, and while the service is unreachable).
  bool locked();
  // Whether the service has answered at all.
  bool answered() const { return answered_; }

private:
  static void on_connected(GObject* source, GAsyncResult* result, gpointer self);
  static void on_answer(GObject* source, GAsyncResult* result, gpointer self);

  void connect();
  void connected(GDBusConnection* bus, GError* error);
  void ask();
  void answer(GVariant* reply, GError* error);
  void take(bool locked);
  void disconnect();
  // The repeat key of this watcher's trouble: each kind is logged once per connection.
  std::string trouble_key() const;

  const LockQuestion& question_;
  GDBusConnection* bus_ = nullptr;
  // Set while a connection or a question is out. Cancelling one means its callback
  // comes back cancelled and touches nothing: this object may be gone by then.
  GCancellable* connecting_ = nullptr;
  GCancellable* asking_ = nullptr;
  bool locked_ = false;
  bool answered_ = false;
  std::chrono::steady_clock::time_point next_connect_{};
};

}  // namespace nivora::platform::x11
