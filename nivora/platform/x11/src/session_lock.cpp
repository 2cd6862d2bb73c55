/*
 * Implements SessionLock's non-blocking watch on a lock flag held by a D-Bus service. locked()
 * drives the steps connect, ask and answer; each one is started through GIO and finished in a
 * static callback on GLib's main context. The two LockQuestion tables say what to ask logind and
 * the screen saver service, and how to read each reply. bus_, connecting_ and asking_ hold the
 * shared state: locked() starts a connection only when none is pending and a question only when
 * none is out. A bus that fails or closes is tried again after RECONNECT_INTERVAL.
 */
#include "session_lock.h"

#include <cstdlib>
#include <memory>
#include <string>

#include "nivora/log.h"

namespace nivora::platform::x11 {
namespace {

constexpr const char* LOG_TARGET = "nivora_app::platform";
// A question still unanswered after this long is given up; the next call asks again.
constexpr int ANSWER_TIMEOUT_MS = 2000;
// After the bus could not be reached, the next attempt waits this long.
constexpr std::chrono::seconds RECONNECT_INTERVAL{30};

// Emits only when log::is_new_under accepts the message under this key. connected() calls
// log::forget_repeated on the same key.
void report(const std::string& key, log::Level level, const std::string& message) {
  if (log::is_new_under(key, message)) log::emit(level, LOG_TARGET, "{}", message);
}

// A floating value, which g_dbus_connection_call consumes.
GVariant* locked_hint_arguments() { return g_variant_new("(ss)", "org.freedesktop.login1.Session", "LockedHint"); }

// The reply is (v). Returns false, leaving *locked untouched, when the variant inside is not a
// boolean. g_variant_get returns a new reference, which is released here.
bool read_locked_hint(GVariant* reply, bool* locked) {
  GVariant* value = nullptr;
  g_variant_get(reply, "(v)", &value);
  const bool boolean = g_variant_is_of_type(value, G_VARIANT_TYPE_BOOLEAN);
  if (boolean) *locked = g_variant_get_boolean(value) != FALSE;
  g_variant_unref(value);
  return boolean;
}

// GDBus has already checked the reply type against "(b)", so this always succeeds.
bool read_active(GVariant* reply, bool* locked) {
  gboolean active = FALSE;
  g_variant_get(reply, "(b)", &active);
  *locked = active != FALSE;
  return true;
}

// A cancelled operation is the case where the owning object may be gone, so callbacks must not
// touch self.
bool cancelled(const GError* error) { return g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED); }

// Cancels, then drops the reference. The pending callback still runs, but it sees the
// cancellation.
void cancel(GCancellable*& operation) {
  if (operation == nullptr) return;
  g_cancellable_cancel(operation);
  g_clear_object(&operation);
}

}  // namespace

// The values follow the field order of LockQuestion.
const LockQuestion LOGIND_LOCKED_HINT{
    "DBUS_SYSTEM_BUS_ADDRESS",
    "unix:path=/var/run/dbus/system_bus_socket",
    "org.freedesktop.login1",
    // logind's name for the caller's own session (or the user's display session).
    "/org/freedesktop/login1/session/auto",
    "org.freedesktop.DBus.Properties",
    "Get",
    &locked_hint_arguments,
    "(v)",
    &read_locked_hint,
    "logind",
    "sessão bloqueada (logind)",
    "sessão desbloqueada (logind)",
};

const LockQuestion SCREEN_SAVER_ACTIVE{
    "DBUS_SESSION_BUS_ADDRESS",
    // Without the variable there is no session bus to ask: GIO's fallback would start
    // one through X11 autolaunch.
    nullptr,
    "org.freedesktop.ScreenSaver",
    "/org/freedesktop/ScreenSaver",
    "org.freedesktop.ScreenSaver",
    "GetActive",
    nullptr,
    "(b)",
    &read_active,
    "org.freedesktop.ScreenSaver",
    "ecrã bloqueado ou apagado (org.freedesktop.ScreenSaver)",
    "ecrã desbloqueado (org.freedesktop.ScreenSaver)",
};

// One key per source, so logind trouble and screen saver trouble are tracked apart.
std::string SessionLock::trouble_key() const { return std::string("session-lock:") + question_.source; }

// Cancels the pending connection and question, so callbacks arriving after destruction see the
// cancellation and leave this object alone.
SessionLock::~SessionLock() {
  cancel(connecting_);
  disconnect();
}

// Notices a bus the other side has closed, drops it and waits RECONNECT_INTERVAL before connecting
// again. In every case it returns the last known value at once.
bool SessionLock::locked() {
  if (bus_ != nullptr && g_dbus_connection_is_closed(bus_)) {
    report(trouble_key(), log::Level::debug,
           log::format("o barramento de {} fechou; o bloqueio da sessão fica por saber", question_.source));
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
  // next_connect_ starts at the clock's epoch, so the first call connects at once.
  if (connecting_ != nullptr || std::chrono::steady_clock::now() < next_connect_) return;
  // The address named now: the environment may name another bus than at the start.
  const char* named = std::getenv(question_.bus_variable);
  // An empty variable counts as unset.
  const char* address = named != nullptr && *named != '\0' ? named : question_.default_bus;
  if (address == nullptr) {
    report(trouble_key(), log::Level::debug,
           log::format("{} por definir: {} não é perguntado", question_.bus_variable, question_.source));
    next_connect_ = std::chrono::steady_clock::now() + RECONNECT_INTERVAL;
    return;
  }
  connecting_ = g_cancellable_new();
  // A connection of its own: GLib's shared bus connections end the process when the
  // bus closes.
  const auto flags = static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                                       G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION);
  // `this` travels as user data, which is valid because the destructor cancels connecting_.
  g_dbus_connection_new_for_address(address, flags, nullptr, connecting_, &SessionLock::on_connected, this);
}

// The finish call always runs, to collect the result. self is used only when not cancelled, and
// the error is freed in every case.
void SessionLock::on_connected(GObject*, GAsyncResult* result, gpointer self) {
  GError* error = nullptr;
  GDBusConnection* bus = g_dbus_connection_new_for_address_finish(result, &error);
  if (!cancelled(error)) static_cast<SessionLock*>(self)->connected(bus, error);
  if (error != nullptr) g_error_free(error);
}

// A null bus comes with an error and sets a retry delay. On success, the reference from the finish
// call is kept in bus_, and the repeat key is reset so that new trouble is logged again.
void SessionLock::connected(GDBusConnection* bus, GError* error) {
  g_clear_object(&connecting_);
  if (bus == nullptr) {
    report(trouble_key(), log::Level::debug,
           log::format("sem barramento para {} ({}): o bloqueio da sessão não é lido", question_.source, error->message));
    next_connect_ = std::chrono::steady_clock::now() + RECONNECT_INTERVAL;
    return;
  }
  bus_ = bus;
  log::forget_repeated(trouble_key());
  ask();
}

void SessionLock::ask() {
  // A new cancellable per question; answer() clears it.
  asking_ = g_cancellable_new();
  // Never started for the question: a desktop without the service has no locker there.
  g_dbus_connection_call(bus_, question_.service, question_.path, question_.interface, question_.method,
                         question_.arguments != nullptr ? question_.arguments() : nullptr,
                         G_VARIANT_TYPE(question_.reply_type), G_DBUS_CALL_FLAGS_NO_AUTO_START, ANSWER_TIMEOUT_MS,
                         asking_, &SessionLock::on_answer, this);
}

// on_answer frees the reply and the error after answer() returns, so answer() must not keep either
// of them.
void SessionLock::on_answer(GObject* source, GAsyncResult* result, gpointer self) {
  GError* error = nullptr;
  GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
  if (!cancelled(error)) static_cast<SessionLock*>(self)->answer(reply, error);
  if (reply != nullptr) g_variant_unref(reply);
  if (error != nullptr) g_error_free(error);
}

// asking_ is cleared first, so the next locked() asks again, even after a failure. A timeout is a
// warning, a closed bus is left to locked(), and any other error is logged at debug level.
void SessionLock::answer(GVariant* reply, GError* error) {
  g_clear_object(&asking_);
  if (reply == nullptr) {
    if (g_error_matches(error, G_IO_ERROR, G_IO_ERROR_TIMED_OUT)) {
      report(trouble_key(), log::Level::warn,
             log::format("{} não respondeu em {} ms; o bloqueio da sessão é perguntado de novo", question_.source,
                         ANSWER_TIMEOUT_MS));
    } else if (!g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CLOSED)) {
      // A closed bus is noticed (and logged) by the next call.
      report(trouble_key(), log::Level::debug,
             log::format("{} não diz se a sessão está bloqueada: {}", question_.source, error->message));
    }
    return;
  }
  bool locked = false;
  // A reply that read() rejects leaves locked_ as it was.
  if (question_.read(reply, &locked)) {
    take(locked);
  } else {
    // The printed reply is freed with g_free by the unique_ptr.
    const std::unique_ptr<gchar, decltype(&g_free)> text(g_variant_print(reply, TRUE), &g_free);
    report(trouble_key(), log::Level::debug,
           log::format("{} não diz se a sessão está bloqueada: resposta {}", question_.source, text.get()));
  }
}

// Logs only on a change. Since locked_ starts false, a first answer of unlocked is not logged.
void SessionLock::take(bool locked) {
  if (locked != locked_) log::info(LOG_TARGET, "{}", locked ? question_.locked_text : question_.unlocked_text);
  locked_ = locked;
  answered_ = true;
}

// The question is cancelled even when there is no bus. The close runs asynchronously with no
// callback.
void SessionLock::disconnect() {
  cancel(asking_);
  if (bus_ == nullptr) return;
  // Closed now, not when the last operation still holding it lets go.
  g_dbus_connection_close(bus_, nullptr, nullptr, nullptr);
  g_clear_object(&bus_);
}

}  // namespace nivora::platform::x11
