// Whether the login session is locked, as logind publishes it (LockedHint of the
// session on the system bus). Asked without ever waiting: each call starts a question
// when none is out and reads the answer that has arrived, so a bus that is slow,
// silent or gone never holds up the frame loop.
#pragma once

#include <dbus/dbus.h>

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
  void connect();
  void ask();
  void read_answer();
  void disconnect();

  DBusConnection* bus_ = nullptr;
  DBusPendingCall* pending_ = nullptr;
  bool locked_ = false;
  bool answered_ = false;
  bool warned_ = false;
  std::chrono::steady_clock::time_point next_connect_{};
};

}  // namespace nivora::platform::x11
