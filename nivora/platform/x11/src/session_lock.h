// Whether the login session is locked, as logind publishes it (LockedHint of the
// session on the system bus). Asked without ever waiting: each call starts a question
// when none is out and returns the last answer, so a bus that is slow, silent, gone or
// flooded never holds up the frame loop.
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

namespace nivora::platform::x11 {

class SessionLock {
public:
  SessionLock() = default;
  ~SessionLock();
  SessionLock(const SessionLock&) = delete;
  SessionLock& operator=(const SessionLock&) = delete;

  // The last answer (unlocked until the first one, and while logind is unreachable).
  bool locked();
  // Whether logind has answered at all: without it the caller looks elsewhere.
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
