/* A stand-in for logind on a private bus: answers LockedHint of the session
 * "/org/freedesktop/login1/session/auto" and flips it on each SIGUSR1. The bus is the
 * one DBUS_SYSTEM_BUS_ADDRESS names. Prints "ready" once it owns its name. */
#include <dbus/dbus.h>
#include <signal.h>
#include <stdio.h>
#include <string.h>

static volatile sig_atomic_t flips = 0;

static void on_usr1(int signal_number) {
  (void)signal_number;
  ++flips;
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

int main(void) {
  struct sigaction action;
  memset(&action, 0, sizeof action);
  action.sa_handler = on_usr1;
  sigaction(SIGUSR1, &action, NULL);

  DBusError error;
  dbus_error_init(&error);
  DBusConnection *bus = dbus_bus_get(DBUS_BUS_SYSTEM, &error);
  if (bus == NULL) {
    fprintf(stderr, "fake_logind: %s\n", error.message);
    return 1;
  }
  if (dbus_bus_request_name(bus, "org.freedesktop.login1", DBUS_NAME_FLAG_DO_NOT_QUEUE, &error) !=
      DBUS_REQUEST_NAME_REPLY_PRIMARY_OWNER) {
    fprintf(stderr, "fake_logind: the name is taken\n");
    return 1;
  }
  printf("ready\n");
  fflush(stdout);
  while (dbus_connection_read_write(bus, 100)) {
    const dbus_bool_t locked = flips % 2 == 1;
    DBusMessage *message = NULL;
    while ((message = dbus_connection_pop_message(bus)) != NULL) {
      if (dbus_message_is_method_call(message, "org.freedesktop.DBus.Properties", "Get") &&
          strcmp(dbus_message_get_path(message), "/org/freedesktop/login1/session/auto") == 0) {
        answer_get(bus, message, locked);
      }
      dbus_message_unref(message);
    }
  }
  return 0;
}
