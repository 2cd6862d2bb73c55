/* A stand-in for logind on a private bus: answers LockedHint of the session
 * "/org/freedesktop/login1/session/auto" and flips it on each SIGUSR1. The bus is the
 * one DBUS_SYSTEM_BUS_ADDRESS names. Prints "ready" once it owns its name.
 *
 *   fake_logind screensaver
 * stands in for the desktop's screen saver instead: org.freedesktop.ScreenSaver on the
 * bus DBUS_SESSION_BUS_ADDRESS names, whose GetActive flips on each SIGUSR1.
 *
 * On SIGUSR2 it leaves the next question unanswered, as a stalled logind does, and
 * prints "unanswered" when it has.
 *
 *   fake_logind [flood BYTES]
 * flood: at the first question another client (a child process with its own
 * connection) sends BYTES of unicast signals to the asker (printing "flooding" once the
 * first of them are on the bus), then pings it, and prints "drained" when the ping is
 * answered: the bus keeps one sender's messages in order,
 * so the asker has read every flooded byte by then. */
#include <dbus/dbus.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/prctl.h>
#include <unistd.h>

enum { SIGNAL_PAYLOAD = 4096, SIGNALS_PER_FLUSH = 64, PING_TIMEOUT_MS = 120000 };

static volatile sig_atomic_t flips = 0;
static volatile sig_atomic_t stalls = 0;

static void on_usr1(int signal_number) {
  (void)signal_number;
  ++flips;
}

static void on_usr2(int signal_number) {
  (void)signal_number;
  ++stalls;
}

static void answer_get(DBusConnection *bus, DBusMessage *call, dbus_bool_t locked) {
  const char *interface = NULL;
  const char *property = NULL;
  DBusMessage *reply = NULL;
  if (!dbus_message_get_args(call, NULL, DBUS_TYPE_STRING, &interface, DBUS_TYPE_STRING, &property,
                             DBUS_TYPE_INVALID) ||
      strcmp(interface, "org.freedesktop.login1.Session") != 0 || strcmp(property, "LockedHint") != 0) {
    reply = dbus_message_new_error(call, DBUS_ERROR_UNKNOWN_PROPERTY, "only LockedHint here");
  } else {
    reply = dbus_message_new_method_return(call);
    DBusMessageIter args;
    DBusMessageIter variant;
    dbus_message_iter_init_append(reply, &args);
    dbus_message_iter_open_container(&args, DBUS_TYPE_VARIANT, DBUS_TYPE_BOOLEAN_AS_STRING, &variant);
    dbus_message_iter_append_basic(&variant, DBUS_TYPE_BOOLEAN, &locked);
    dbus_message_iter_close_container(&args, &variant);
  }
  dbus_connection_send(bus, reply, NULL);
  dbus_message_unref(reply);
}

static void answer_active(DBusConnection *bus, DBusMessage *call, dbus_bool_t active) {
  DBusMessage *reply = dbus_message_new_method_return(call);
  dbus_message_append_args(reply, DBUS_TYPE_BOOLEAN, &active, DBUS_TYPE_INVALID);
  dbus_connection_send(bus, reply, NULL);
  dbus_message_unref(reply);
}

/* The other client: its own connection, as any local process could open. */
static int flood(const char *target, long bytes) {
  prctl(PR_SET_PDEATHSIG, SIGTERM);
  DBusError error;
  dbus_error_init(&error);
  DBusConnection *bus = dbus_bus_get_private(DBUS_BUS_SYSTEM, &error);
  if (bus == NULL) {
    fprintf(stderr, "fake_logind flood: %s\n", error.message);
    return 1;
  }
  static char payload[SIGNAL_PAYLOAD];
  memset(payload, 'x', sizeof payload - 1);
  const char *text = payload;
  for (long sent = 1; sent <= bytes / SIGNAL_PAYLOAD; ++sent) {
    DBusMessage *noise = dbus_message_new_signal("/", "org.example.Flood", "Noise");
    dbus_message_set_destination(noise, target);
    dbus_message_append_args(noise, DBUS_TYPE_STRING, &text, DBUS_TYPE_INVALID);
    dbus_connection_send(bus, noise, NULL);
    dbus_message_unref(noise);
    if (sent % SIGNALS_PER_FLUSH != 0) continue;
    dbus_connection_flush(bus);
    if (sent == SIGNALS_PER_FLUSH) {
      printf("flooding\n");
      fflush(stdout);
    }
  }
  DBusMessage *ping = dbus_message_new_method_call(target, "/", "org.freedesktop.DBus.Peer", "Ping");
  DBusMessage *pong = dbus_connection_send_with_reply_and_block(bus, ping, PING_TIMEOUT_MS, &error);
  dbus_message_unref(ping);
  if (pong == NULL) {
    fprintf(stderr, "fake_logind flood: no answer to the ping: %s\n", error.message);
    return 1;
  }
  dbus_message_unref(pong);
  printf("drained\n");
  fflush(stdout);
  return 0;
}

int main(int argc, char **argv) {
  const long flood_bytes = argc == 3 && strcmp(argv[1], "flood") == 0 ? atol(argv[2]) : 0;
  const int screensaver = argc == 2 && strcmp(argv[1], "screensaver") == 0;
  struct sigaction action;
  memset(&action, 0, sizeof action);
  action.sa_handler = on_usr1;
  sigaction(SIGUSR1, &action, NULL);
  action.sa_handler = on_usr2;
  sigaction(SIGUSR2, &action, NULL);

  DBusError error;
  dbus_error_init(&error);
  DBusConnection *bus = dbus_bus_get(screensaver ? DBUS_BUS_SESSION : DBUS_BUS_SYSTEM, &error);
  if (bus == NULL) {
    fprintf(stderr, "fake_logind: %s\n", error.message);
    return 1;
  }
  const char *name = screensaver ? "org.freedesktop.ScreenSaver" : "org.freedesktop.login1";
  if (dbus_bus_request_name(bus, name, DBUS_NAME_FLAG_DO_NOT_QUEUE, &error) !=
      DBUS_REQUEST_NAME_REPLY_PRIMARY_OWNER) {
    fprintf(stderr, "fake_logind: the name is taken\n");
    return 1;
  }
  printf("ready\n");
  fflush(stdout);
  int flooding = 0;
  int stalled = 0;
  while (dbus_connection_read_write(bus, 100)) {
    const dbus_bool_t locked = flips % 2 == 1;
    DBusMessage *message = NULL;
    while ((message = dbus_connection_pop_message(bus)) != NULL) {
      if (screensaver && dbus_message_is_method_call(message, "org.freedesktop.ScreenSaver", "GetActive") &&
          strcmp(dbus_message_get_path(message), "/org/freedesktop/ScreenSaver") == 0) {
        answer_active(bus, message, locked);
      } else if (!screensaver && dbus_message_is_method_call(message, "org.freedesktop.DBus.Properties", "Get") &&
          strcmp(dbus_message_get_path(message), "/org/freedesktop/login1/session/auto") == 0) {
        if (flood_bytes > 0 && !flooding) {
          flooding = 1;
          if (fork() == 0) _exit(flood(dbus_message_get_sender(message), flood_bytes));
        }
        if (stalled < stalls) {
          ++stalled;
          printf("unanswered\n");
          fflush(stdout);
        } else {
          answer_get(bus, message, locked);
        }
      }
      dbus_message_unref(message);
    }
  }
  return 0;
}
