#include "session_lock.h"

#include <cstdlib>

#include "nivora/log.h"

namespace nivora::platform::x11 {
namespace {

constexpr const char* LOG_TARGET = "nivora_app::platform";
constexpr const char* LOGIND = "org.freedesktop.login1";
// logind's name for the caller's own session (or the user's display session).
constexpr const char* OWN_SESSION = "/org/freedesktop/login1/session/auto";
constexpr const char* SESSION_INTERFACE = "org.freedesktop.login1.Session";
constexpr int ANSWER_TIMEOUT_MS = 2000;
constexpr const char* DEFAULT_SYSTEM_BUS = "unix:path=/var/run/dbus/system_bus_socket";
// After the bus could not be reached, the next attempt waits this long.
constexpr std::chrono::seconds RECONNECT_INTERVAL{30};

}  // namespace

SessionLock::~SessionLock() { disconnect(); }

bool SessionLock::locked() {
  if (bus_ == nullptr) connect();
  if (bus_ == nullptr) return locked_;
  // Takes what the socket holds without blocking, and notices a closed bus.
  if (!dbus_connection_read_write(bus_, 0) || !dbus_connection_get_is_connected(bus_)) {
    log::debug(LOG_TARGET, "o barramento do sistema fechou; o bloqueio da sessão fica por saber");
    disconnect();
    next_connect_ = std::chrono::steady_clock::now() + RECONNECT_INTERVAL;
    return locked_;
  }
  while (dbus_connection_dispatch(bus_) == DBUS_DISPATCH_DATA_REMAINS) {
  }
  if (pending_ != nullptr && dbus_pending_call_get_completed(pending_)) read_answer();
  if (pending_ == nullptr) ask();
  return locked_;
}

void SessionLock::connect() {
  if (std::chrono::steady_clock::now() < next_connect_) return;
  DBusError error;
  dbus_error_init(&error);
  // A private connection (the tray's thread uses the shared ones), to the address
  // named now: libdbus reads its own default once per process.
  const char* named = std::getenv("DBUS_SYSTEM_BUS_ADDRESS");
  const char* address = named != nullptr && *named != '\0' ? named : DEFAULT_SYSTEM_BUS;
  bus_ = dbus_connection_open_private(address, &error);
  if (bus_ != nullptr && !dbus_bus_register(bus_, &error)) {
    dbus_connection_close(bus_);
    dbus_connection_unref(bus_);
    bus_ = nullptr;
  }
  if (bus_ == nullptr) {
    if (!warned_) log::debug(LOG_TARGET, "sem barramento do sistema ({}): o bloqueio da sessão não é lido", error.message);
    warned_ = true;
    dbus_error_free(&error);
    next_connect_ = std::chrono::steady_clock::now() + RECONNECT_INTERVAL;
    return;
  }
  dbus_connection_set_exit_on_disconnect(bus_, FALSE);
}

void SessionLock::ask() {
  DBusMessage* call =
      dbus_message_new_method_call(LOGIND, OWN_SESSION, "org.freedesktop.DBus.Properties", "Get");
  if (call == nullptr) return;
  const char* interface = SESSION_INTERFACE;
  const char* property = "LockedHint";
  dbus_message_append_args(call, DBUS_TYPE_STRING, &interface, DBUS_TYPE_STRING, &property, DBUS_TYPE_INVALID);
  if (!dbus_connection_send_with_reply(bus_, call, &pending_, ANSWER_TIMEOUT_MS)) pending_ = nullptr;
  dbus_message_unref(call);
  dbus_connection_flush(bus_);
}

void SessionLock::read_answer() {
  DBusMessage* reply = dbus_pending_call_steal_reply(pending_);
  dbus_pending_call_unref(pending_);
  pending_ = nullptr;
  if (reply == nullptr) return;
  DBusMessageIter args;
  DBusMessageIter variant;
  if (dbus_message_get_type(reply) == DBUS_MESSAGE_TYPE_METHOD_RETURN && dbus_message_iter_init(reply, &args) &&
      dbus_message_iter_get_arg_type(&args) == DBUS_TYPE_VARIANT) {
    dbus_message_iter_recurse(&args, &variant);
    if (dbus_message_iter_get_arg_type(&variant) == DBUS_TYPE_BOOLEAN) {
      dbus_bool_t value = FALSE;
      dbus_message_iter_get_basic(&variant, &value);
      if (static_cast<bool>(value) != locked_) {
        log::info(LOG_TARGET, value ? "sessão bloqueada" : "sessão desbloqueada");
      }
      locked_ = value;
      answered_ = true;
    }
  } else if (dbus_message_get_type(reply) == DBUS_MESSAGE_TYPE_ERROR && !warned_) {
    warned_ = true;
    log::debug(LOG_TARGET, "logind não diz se a sessão está bloqueada: {}", dbus_message_get_error_name(reply));
  }
  dbus_message_unref(reply);
}

void SessionLock::disconnect() {
  if (pending_ != nullptr) {
    dbus_pending_call_cancel(pending_);
    dbus_pending_call_unref(pending_);
    pending_ = nullptr;
  }
  if (bus_ != nullptr) {
    dbus_connection_close(bus_);
    dbus_connection_unref(bus_);
    bus_ = nullptr;
  }
}

}  // namespace nivora::platform::x11
