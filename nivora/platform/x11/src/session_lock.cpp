#include "session_lock.h"

#include <cstdlib>
#include <string>

#include "nivora/log.h"

namespace nivora::platform::x11 {
namespace {

constexpr const char* LOG_TARGET = "nivora_app::platform";
constexpr const char* LOGIND = "org.freedesktop.login1";
// logind's name for the caller's own session (or the user's display session).
constexpr const char* OWN_SESSION = "/org/freedesktop/login1/session/auto";
constexpr const char* SESSION_INTERFACE = "org.freedesktop.login1.Session";
// A question still unanswered after this long is given up; the next call asks again.
constexpr int ANSWER_TIMEOUT_MS = 2000;
constexpr const char* DEFAULT_SYSTEM_BUS = "unix:path=/var/run/dbus/system_bus_socket";
// After the bus could not be reached, the next attempt waits this long.
constexpr std::chrono::seconds RECONNECT_INTERVAL{30};
// The repeat key of the watcher's trouble: each kind is logged once per connection.
constexpr const char* TROUBLE_KEY = "session-lock";

void report(log::Level level, const std::string& message) {
  if (log::is_new_under(TROUBLE_KEY, message)) log::emit(level, LOG_TARGET, "{}", message);
}

bool cancelled(const GError* error) { return g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED); }

void cancel(GCancellable*& operation) {
  if (operation == nullptr) return;
  g_cancellable_cancel(operation);
  g_clear_object(&operation);
}

}  // namespace

SessionLock::~SessionLock() {
  cancel(connecting_);
  disconnect();
}

bool SessionLock::locked() {
  if (bus_ != nullptr && g_dbus_connection_is_closed(bus_)) {
    report(log::Level::debug, "o barramento do sistema fechou; o bloqueio da sessão fica por saber");
    disconnect();
    next_connect_ = std::chrono::steady_clock::now() + RECONNECT_INTERVAL;
  }
  if (bus_ == nullptr) {
    connect();
  } else if (asking_ == nullptr) {
    ask();
  }
  return locked_;
}

void SessionLock::connect() {
  if (connecting_ != nullptr || std::chrono::steady_clock::now() < next_connect_) return;
  // The address named now: the environment may name another bus than at the start.
  const char* named = std::getenv("DBUS_SYSTEM_BUS_ADDRESS");
  const char* address = named != nullptr && *named != '\0' ? named : DEFAULT_SYSTEM_BUS;
  connecting_ = g_cancellable_new();
  // A connection of its own: GLib's shared system bus connection ends the process when
  // the bus closes.
  const auto flags = static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                                       G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION);
  g_dbus_connection_new_for_address(address, flags, nullptr, connecting_, &SessionLock::on_connected, this);
}

void SessionLock::on_connected(GObject*, GAsyncResult* result, gpointer self) {
  GError* error = nullptr;
  GDBusConnection* bus = g_dbus_connection_new_for_address_finish(result, &error);
  if (!cancelled(error)) static_cast<SessionLock*>(self)->connected(bus, error);
  if (error != nullptr) g_error_free(error);
}

void SessionLock::connected(GDBusConnection* bus, GError* error) {
  g_clear_object(&connecting_);
  if (bus == nullptr) {
    report(log::Level::debug,
           log::format("sem barramento do sistema ({}): o bloqueio da sessão não é lido", error->message));
    next_connect_ = std::chrono::steady_clock::now() + RECONNECT_INTERVAL;
    return;
  }
  bus_ = bus;
  log::forget_repeated(TROUBLE_KEY);
  ask();
}

void SessionLock::ask() {
  asking_ = g_cancellable_new();
  g_dbus_connection_call(bus_, LOGIND, OWN_SESSION, "org.freedesktop.DBus.Properties", "Get",
                         g_variant_new("(ss)", SESSION_INTERFACE, "LockedHint"), G_VARIANT_TYPE("(v)"),
                         G_DBUS_CALL_FLAGS_NONE, ANSWER_TIMEOUT_MS, asking_, &SessionLock::on_answer, this);
}

void SessionLock::on_answer(GObject* source, GAsyncResult* result, gpointer self) {
  GError* error = nullptr;
  GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
  if (!cancelled(error)) static_cast<SessionLock*>(self)->answer(reply, error);
  if (reply != nullptr) g_variant_unref(reply);
  if (error != nullptr) g_error_free(error);
}

void SessionLock::answer(GVariant* reply, GError* error) {
  g_clear_object(&asking_);
  if (reply == nullptr) {
    if (g_error_matches(error, G_IO_ERROR, G_IO_ERROR_TIMED_OUT)) {
      report(log::Level::warn,
             log::format("logind não respondeu em {} ms; o bloqueio da sessão é perguntado de novo", ANSWER_TIMEOUT_MS));
    } else if (!g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CLOSED)) {
      // A closed bus is noticed (and logged) by the next call.
      report(log::Level::debug, log::format("logind não diz se a sessão está bloqueada: {}", error->message));
    }
    return;
  }
  GVariant* value = nullptr;
  g_variant_get(reply, "(v)", &value);
  if (g_variant_is_of_type(value, G_VARIANT_TYPE_BOOLEAN)) {
    take(g_variant_get_boolean(value) != FALSE);
  } else {
    report(log::Level::debug, log::format("logind não diz se a sessão está bloqueada: LockedHint do tipo {}",
                                          g_variant_get_type_string(value)));
  }
  g_variant_unref(value);
}

void SessionLock::take(bool locked) {
  if (locked != locked_) log::info(LOG_TARGET, locked ? "sessão bloqueada" : "sessão desbloqueada");
  locked_ = locked;
  answered_ = true;
}

void SessionLock::disconnect() {
  cancel(asking_);
  if (bus_ == nullptr) return;
  // Closed now, not when the last operation still holding it lets go.
  g_dbus_connection_close(bus_, nullptr, nullptr, nullptr);
  g_clear_object(&bus_);
}

}  // namespace nivora::platform::x11
