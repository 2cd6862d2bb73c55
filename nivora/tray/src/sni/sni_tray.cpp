/*
 * Publishes the tray as a StatusNotifierItem, with its menu as a dbusmenu object, on a private
 * session-bus connection served by one background thread. start snapshots the menu, connects,
 * claims a per-process bus name, registers both object paths and the watcher signal filters, then
 * launches serve. serve dispatches messages and reconnects with growing delays after the bus is
 * lost. Calls go through on_message to item_call or menu_call, which answer from the snapshot
 * under mutex_, while sync swaps the snapshot and signals LayoutUpdated. bus_mutex_ guards the
 * connection pointer.
 */
#include "sni_tray.h"

#include <unistd.h>

#include <algorithm>
#include <array>

#include "nivora/log.h"
#include "nivora/tray/icon_image.h"

namespace nivora::tray {
namespace {

constexpr const char* LOG_TARGET = "nivora_app::tray";
constexpr const char* ITEM_PATH = "/StatusNotifierItem";
constexpr const char* MENU_PATH = "/MenuBar";
constexpr const char* ITEM_INTERFACE = "org.kde.StatusNotifierItem";
constexpr const char* MENU_INTERFACE = "com.canonical.dbusmenu";
constexpr const char* PROPERTIES_INTERFACE = "org.freedesktop.DBus.Properties";
constexpr const char* INTROSPECTABLE_INTERFACE = "org.freedesktop.DBus.Introspectable";
constexpr const char* WATCHER_NAME = "org.kde.StatusNotifierWatcher";
constexpr const char* WATCHER_PATH = "/StatusNotifierWatcher";
constexpr const char* HOST_REGISTERED_PROPERTY = "IsStatusNotifierHostRegistered";
// Each dispatch waits at most this long, so serve rechecks running_ at least this often while
// connected.
constexpr int DISPATCH_TIMEOUT_MS = 100;
// The step of the reconnect wait; shutdown waits at most about one step for it.
constexpr std::chrono::milliseconds RECONNECT_STEP{100};
// Reported as the dbusmenu Version property.
constexpr std::uint32_t DBUSMENU_VERSION = 3;

// Returned verbatim to Introspect on the item path; it lists the properties and methods that
// item_call answers.
constexpr const char* ITEM_XML = R"xml(<node>
 <interface name="org.kde.StatusNotifierItem">
  <property name="Category" type="s" access="read"/>
  <property name="Id" type="s" access="read"/>
  <property name="Title" type="s" access="read"/>
  <property name="Status" type="s" access="read"/>
  <property name="IconName" type="s" access="read"/>
  <property name="IconPixmap" type="a(iiay)" access="read"/>
  <property name="ToolTip" type="(sa(iiay)ss)" access="read"/>
  <property name="ItemIsMenu" type="b" access="read"/>
  <property name="Menu" type="o" access="read"/>
  <method name="Activate"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
  <method name="SecondaryActivate"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
  <method name="ContextMenu"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
  <method name="Scroll"><arg name="delta" type="i" direction="in"/><arg name="orientation" type="s" direction="in"/></method>
 </interface>
 <interface name="org.freedesktop.DBus.Properties">
  <method name="Get"><arg type="s" direction="in"/><arg type="s" direction="in"/><arg type="v" direction="out"/></method>
  <method name="GetAll"><arg type="s" direction="in"/><arg type="a{sv}" direction="out"/></method>
 </interface>
</node>)xml";

// Returned to Introspect on the menu path. GetProperty is listed, but menu_call answers it with
// NotSupported.
constexpr const char* MENU_XML = R"xml(<node>
 <interface name="com.canonical.dbusmenu">
  <property name="Version" type="u" access="read"/>
  <property name="TextDirection" type="s" access="read"/>
  <property name="Status" type="s" access="read"/>
  <property name="IconThemePath" type="as" access="read"/>
  <method name="GetLayout"><arg type="i" direction="in"/><arg type="i" direction="in"/><arg type="as" direction="in"/><arg type="u" direction="out"/><arg type="(ia{sv}av)" direction="out"/></method>
  <method name="GetGroupProperties"><arg type="ai" direction="in"/><arg type="as" direction="in"/><arg type="a(ia{sv})" direction="out"/></method>
  <method name="GetProperty"><arg type="i" direction="in"/><arg type="s" direction="in"/><arg type="v" direction="out"/></method>
  <method name="Event"><arg type="i" direction="in"/><arg type="s" direction="in"/><arg type="v" direction="in"/><arg type="u" direction="in"/></method>
  <method name="EventGroup"><arg type="a(isvu)" direction="in"/><arg type="ai" direction="out"/></method>
  <method name="AboutToShow"><arg type="i" direction="in"/><arg type="b" direction="out"/></method>
  <method name="AboutToShowGroup"><arg type="ai" direction="in"/><arg type="ai" direction="out"/><arg type="ai" direction="out"/></method>
  <signal name="LayoutUpdated"><arg type="u"/><arg type="i"/></signal>
 </interface>
 <interface name="org.freedesktop.DBus.Properties">
  <method name="Get"><arg type="s" direction="in"/><arg type="s" direction="in"/><arg type="v" direction="out"/></method>
  <method name="GetAll"><arg type="s" direction="in"/><arg type="a{sv}" direction="out"/></method>
 </interface>
</node>)xml";

// --- Writing D-Bus values ---

void append_basic_variant(DBusMessageIter* iter, int type, const char* signature, const void* value) {
  // value points at the value, as dbus_message_iter_append_basic expects, so strings are passed as
  // the address of their const char*.
  DBusMessageIter variant;
  dbus_message_iter_open_container(iter, DBUS_TYPE_VARIANT, signature, &variant);
  dbus_message_iter_append_basic(&variant, type, value);
  dbus_message_iter_close_container(iter, &variant);
}
void append_string_variant(DBusMessageIter* iter, const std::string& text) {
  // libdbus copies the string during the append, so a pointer into text is enough.
  const char* s = text.c_str();
  append_basic_variant(iter, DBUS_TYPE_STRING, "s", &s);
}
void append_bool_variant(DBusMessageIter* iter, bool value) {
  const dbus_bool_t b = value ? TRUE : FALSE;
  append_basic_variant(iter, DBUS_TYPE_BOOLEAN, "b", &b);
}
void append_int_variant(DBusMessageIter* iter, std::int32_t value) {
  append_basic_variant(iter, DBUS_TYPE_INT32, "i", &value);
}

// Writes one {sv} dictionary entry: the key string, then whatever variant write_value appends to
// the entry iterator.
template <typename WriteValue>
void append_entry(DBusMessageIter* dict, const char* key, WriteValue&& write_value) {
  DBusMessageIter entry;
  dbus_message_iter_open_container(dict, DBUS_TYPE_DICT_ENTRY, nullptr, &entry);
  dbus_message_iter_append_basic(&entry, DBUS_TYPE_STRING, &key);
  write_value(&entry);
  dbus_message_iter_close_container(dict, &entry);
}

// Reorders each pixel from RGBA to the ARGB byte order that IconPixmap carries; for example, bytes
// 10, 20, 30, 255 become 255, 10, 20, 30.
sni::Pixmap pixmap_of(const IconPicture& picture) {
  sni::Pixmap pixmap{picture.size, std::vector<std::uint8_t>(picture.rgba.size())};
  for (std::size_t i = 0; i < picture.rgba.size(); i += 4) {
    pixmap.argb[i] = picture.rgba[i + 3];
    pixmap.argb[i + 1] = picture.rgba[i];
    pixmap.argb[i + 2] = picture.rgba[i + 1];
    pixmap.argb[i + 3] = picture.rgba[i + 2];
  }
  return pixmap;
}

// a(iiay): each picture with its width and height.
void append_pixmaps(DBusMessageIter* iter, const std::vector<sni::Pixmap>& pixmaps) {
  DBusMessageIter array;
  dbus_message_iter_open_container(iter, DBUS_TYPE_ARRAY, "(iiay)", &array);
  for (const sni::Pixmap& pixmap : pixmaps) {
    DBusMessageIter entry;
    dbus_message_iter_open_container(&array, DBUS_TYPE_STRUCT, nullptr, &entry);
    // Width and height are both the picture's size, so every icon is square.
    dbus_message_iter_append_basic(&entry, DBUS_TYPE_INT32, &pixmap.size);
    dbus_message_iter_append_basic(&entry, DBUS_TYPE_INT32, &pixmap.size);
    DBusMessageIter bytes;
    dbus_message_iter_open_container(&entry, DBUS_TYPE_ARRAY, "y", &bytes);
    const std::uint8_t* data = pixmap.argb.data();
    // The fixed-array append copies all the bytes in one call.
    dbus_message_iter_append_fixed_array(&bytes, DBUS_TYPE_BYTE, &data, static_cast<int>(pixmap.argb.size()));
    dbus_message_iter_close_container(&entry, &bytes);
    dbus_message_iter_close_container(&array, &entry);
  }
  dbus_message_iter_close_container(iter, &array);
}

// Separators get only a type. The root omits label, enabled and visible. Check items add
// toggle-type and toggle-state (1 checked, 0 not), and submenus add children-display.
void append_entry_properties(DBusMessageIter* iter, const sni::MenuEntry& e) {
  DBusMessageIter dict;
  dbus_message_iter_open_container(iter, DBUS_TYPE_ARRAY, "{sv}", &dict);
  if (e.kind == ItemKind::separator) {
    append_entry(&dict, "type", [](DBusMessageIter* v) { append_string_variant(v, "separator"); });
  } else {
    if (e.number != 0) {
      append_entry(&dict, "label", [&](DBusMessageIter* v) { append_string_variant(v, e.label); });
      append_entry(&dict, "enabled", [&](DBusMessageIter* v) { append_bool_variant(v, e.enabled); });
      append_entry(&dict, "visible", [](DBusMessageIter* v) { append_bool_variant(v, true); });
    }
    if (e.kind == ItemKind::check) {
      append_entry(&dict, "toggle-type", [&](DBusMessageIter* v) { append_string_variant(v, e.radio ? "radio" : "checkmark"); });
      append_entry(&dict, "toggle-state", [&](DBusMessageIter* v) { append_int_variant(v, e.checked ? 1 : 0); });
    }
    if (e.kind == ItemKind::submenu) {
      append_entry(&dict, "children-display", [](DBusMessageIter* v) { append_string_variant(v, "submenu"); });
    }
  }
  dbus_message_iter_close_container(iter, &dict);
}

// (ia{sv}av): an entry with its properties and, while depth allows, its children.
void append_layout(DBusMessageIter* iter, const sni::MenuSnapshot& s, const sni::MenuEntry& e, int depth) {
  // depth follows dbusmenu. A negative value means all levels, 0 means this entry with an empty
  // child list, and each level down lowers a positive depth by one. For example, depth 1 from the
  // root lists its children, each with no children of its own.
  DBusMessageIter node;
  dbus_message_iter_open_container(iter, DBUS_TYPE_STRUCT, nullptr, &node);
  dbus_message_iter_append_basic(&node, DBUS_TYPE_INT32, &e.number);
  append_entry_properties(&node, e);
  DBusMessageIter children;
  dbus_message_iter_open_container(&node, DBUS_TYPE_ARRAY, "v", &children);
  if (depth != 0) {
    for (std::int32_t child : e.children) {
      DBusMessageIter variant;
      // Each child travels as a variant wrapping the same (ia{sv}av) structure.
      dbus_message_iter_open_container(&children, DBUS_TYPE_VARIANT, "(ia{sv}av)", &variant);
      append_layout(&variant, s, s.entries[static_cast<std::size_t>(child)], depth < 0 ? -1 : depth - 1);
      dbus_message_iter_close_container(&children, &variant);
    }
  }
  dbus_message_iter_close_container(&node, &children);
  dbus_message_iter_close_container(iter, &node);
}

}  // namespace

SniTray::SniTray(CommandSink sink, std::string tooltip, HostChange on_host_change)
    : sink_(std::move(sink)), tooltip_(std::move(tooltip)), on_host_change_(std::move(on_host_change)) {}

// running_ is cleared before the join, so serve leaves its loop within one dispatch timeout or
// reconnect step. The connection is closed only after the thread has stopped using it.
SniTray::~SniTray() {
  running_ = false;
  if (thread_.joinable()) thread_.join();
  drop_connection();
}

Result<std::unique_ptr<SniTray>> SniTray::start(const TrayMenu& menu, const std::string& tooltip, CommandSink sink,
                                                HostChange on_host_change) {
  auto tray = std::unique_ptr<SniTray>(new SniTray(std::move(sink), tooltip, std::move(on_host_change)));
  // The snapshot is taken before connect, so the first host calls already find a menu.
  tray->snapshot_ = sni::snapshot_of(menu);
  // libdbus thread support must be set up before the connection is used both by the serving thread
  // and by callers such as sync.
  dbus_threads_init_default();
  if (Result<Done> connected = tray->connect(); !connected.ok()) return connected.failure();
  tray->running_ = true;
  // The thread holds a raw pointer. The destructor joins it before any member is destroyed, which
  // keeps the pointer valid for the thread's whole life.
  tray->thread_ = std::thread([raw = tray.get()] { raw->serve(); });
  return tray;
}

Result<Done> SniTray::connect() {
  DBusError error;
  dbus_error_init(&error);
  // A private connection, so closing it on loss or shutdown leaves other users of the shared
  // session bus alone.
  DBusConnection* bus = dbus_bus_get_private(DBUS_BUS_SESSION, &error);
  if (bus == nullptr) return fail(take(error, "sem barramento de sessão D-Bus"), ErrorCode::unsupported);
  // Otherwise libdbus would exit the process when the bus goes away; here serve reconnects
  // instead.
  dbus_connection_set_exit_on_disconnect(bus, FALSE);
  // Replies to our calls and calls from others alike stay small; anything larger is dropped by the bus.
  dbus_connection_set_max_received_size(bus, MAX_RECEIVED_BYTES);
  // The name carries the process id and a fixed instance number; for example, process 4242 asks
  // for org.kde.StatusNotifierItem-4242-1.
  const std::string service = "org.kde.StatusNotifierItem-" + std::to_string(getpid()) + "-1";
  // DO_NOT_QUEUE makes a taken name fail at once instead of waiting in line for it.
  dbus_bus_request_name(bus, service.c_str(), DBUS_NAME_FLAG_DO_NOT_QUEUE, &error);
  // One handler serves both paths, and on_message tells them apart by path.
  const DBusObjectPathVTable vtable{nullptr, &SniTray::on_message, nullptr, nullptr, nullptr, nullptr};
  std::string failure;
  if (dbus_error_is_set(&error)) {
    failure = take(error, "o nome D-Bus do ícone está ocupado");
  } else if (!dbus_connection_register_object_path(bus, ITEM_PATH, &vtable, this) ||
             !dbus_connection_register_object_path(bus, MENU_PATH, &vtable, this)) {
    failure = "não foi possível publicar o ícone no D-Bus";
  }
  if (!failure.empty()) {
    // On any failure the half-built connection is closed and released, and bus_ is left untouched.
    dbus_connection_close(bus);
    dbus_connection_unref(bus);
    return fail(failure, ErrorCode::busy);
  }
  // A host that starts later, or restarts, announces a new watcher: register again then.
  dbus_bus_add_match(bus,
                     "type='signal',sender='org.freedesktop.DBus',interface='org.freedesktop.DBus',"
                     "member='NameOwnerChanged',arg0='org.kde.StatusNotifierWatcher'",
                     nullptr);
  // A host that starts or ends while the watcher stays.
  dbus_bus_add_match(bus, "type='signal',interface='org.kde.StatusNotifierWatcher'", nullptr);
  // The filter sees every incoming message before object-path dispatch. on_signal returns
  // not-yet-handled, so method calls still reach on_message.
  dbus_connection_add_filter(bus, &SniTray::on_signal, this, nullptr);
  {
    // bus_ and service_ are published together under bus_mutex_, so register_with_watcher reads a
    // matching pair.
    std::lock_guard lock(bus_mutex_);
    bus_ = bus;
    service_ = service;
  }
  // Registration is asynchronous, and connect returns before the watcher answers.
  register_with_watcher();
  return Done{};
}

// A second call finds bus_ null and does nothing.
void SniTray::drop_connection() {
  std::lock_guard lock(bus_mutex_);
  if (bus_ == nullptr) return;
  dbus_connection_close(bus_);
  dbus_connection_unref(bus_);
  bus_ = nullptr;
}

void SniTray::serve() {
  // Drawn here rather than on the main thread; no host call is answered before.
  for (const int size : PIXMAP_SIZES) pixmaps_.push_back(pixmap_of(draw_icon(size)));
  auto backoff = RECONNECT_FIRST_DELAY;
  while (running_) {
    DBusConnection* bus = nullptr;
    {
      std::lock_guard lock(bus_mutex_);
      bus = bus_;
    }
    if (bus != nullptr) {
      // Returns true while the connection stays open. A false return means it was lost, so the
      // connection is dropped, the host is reported refused and the delay restarts.
      if (dbus_connection_read_write_dispatch(bus, DISPATCH_TIMEOUT_MS)) continue;
      log::warn(LOG_TARGET, "ligação ao barramento de sessão perdida; a restabelecer");
      drop_connection();
      registration_changed(Registration::refused, "sem barramento de sessão");
      backoff = RECONNECT_FIRST_DELAY;
    }
    // Waits in short steps so that the end of the program is never held up.
    for (auto waited = std::chrono::milliseconds(0); running_ && waited < backoff; waited += RECONNECT_STEP)
      std::this_thread::sleep_for(RECONNECT_STEP);
    if (!running_) break;
    // A failed reconnect doubles the delay up to RECONNECT_MAX_DELAY, so from a first delay d the
    // waits grow d, 2d, 4d until the cap. A success resumes dispatching on the next pass.
    if (Result<Done> connected = connect(); connected.ok()) {
      log::info(LOG_TARGET, "ligação ao barramento de sessão restabelecida");
    } else {
      log::debug(LOG_TARGET, "barramento de sessão: {}", connected.error());
      backoff = std::min(backoff * 2, RECONNECT_MAX_DELAY);
    }
  }
}

// mutex_ is released before bus_mutex_ is taken, so this method never holds both at once.
Result<Done> SniTray::sync(const TrayMenu& menu) {
  std::uint32_t revision = 0;
  {
    std::lock_guard lock(mutex_);
    // The revision rises by one per sync and is carried into the fresh snapshot, which snapshot_of
    // starts at 1; for example, revision 3 becomes 4.
    const std::uint32_t next = snapshot_.revision + 1;
    snapshot_ = sni::snapshot_of(menu);
    snapshot_.revision = revision = next;
  }
  std::lock_guard lock(bus_mutex_);
  if (bus_ == nullptr) return Done{};  // hosts read the new layout after the reconnection
  DBusMessage* signal = dbus_message_new_signal(MENU_PATH, MENU_INTERFACE, "LayoutUpdated");
  const std::int32_t parent = 0;
  // Parent 0 tells hosts that the tree changed from the root down, and they read it again through
  // GetLayout.
  dbus_message_append_args(signal, DBUS_TYPE_UINT32, &revision, DBUS_TYPE_INT32, &parent, DBUS_TYPE_INVALID);
  dbus_connection_send(bus_, signal, nullptr);
  dbus_message_unref(signal);
  return Done{};
}

// Returns the error's message when one is set, else the fallback. It frees the error either way,
// so the DBusError can be reused.
std::string SniTray::take(DBusError& error, const char* fallback) {
  std::string text = dbus_error_is_set(&error) ? error.message : fallback;
  dbus_error_free(&error);
  return text;
}

// Never blocks: the answer (or the timeout) arrives on the bus thread.
void SniTray::register_with_watcher() {
  // While disconnected this returns at once; connect calls it again after each successful
  // connection.
  std::lock_guard lock(bus_mutex_);
  if (bus_ == nullptr) return;
  DBusMessage* call =
      dbus_message_new_method_call(WATCHER_NAME, WATCHER_PATH, WATCHER_NAME, "RegisterStatusNotifierItem");
  const char* name = service_.c_str();
  dbus_message_append_args(call, DBUS_TYPE_STRING, &name, DBUS_TYPE_INVALID);
  DBusPendingCall* pending = nullptr;
  // The notify receives this object as data. The local pending reference is released because the
  // connection keeps its own until the call completes. If sending fails, no notify is set and the
  // state waits for a later watcher signal.
  if (dbus_connection_send_with_reply(bus_, call, &pending, WATCHER_CALL_TIMEOUT_MS) && pending != nullptr) {
    dbus_pending_call_set_notify(pending, &SniTray::on_registered, this, nullptr);
    dbus_pending_call_unref(pending);
  }
  dbus_message_unref(call);
}

// A null stolen reply changes nothing. An error reply, including the one libdbus makes on timeout,
// is reported as refused; success goes on to ask whether any host shows items.
void SniTray::on_registered(DBusPendingCall* pending, void* data) {
  auto* self = static_cast<SniTray*>(data);
  DBusMessage* reply = dbus_pending_call_steal_reply(pending);
  if (reply == nullptr) return;
  const bool failed = dbus_message_get_type(reply) == DBUS_MESSAGE_TYPE_ERROR;
  std::string why;
  if (failed) {
    DBusError error;
    dbus_error_init(&error);
    dbus_set_error_from_message(&error, reply);
    why = take(error, "sem resposta");
  }
  dbus_message_unref(reply);
  if (failed) {
    self->registration_changed(Registration::refused, why);
  } else {
    self->ask_for_host();
  }
}

// Reads IsStatusNotifierHostRegistered through Properties.Get, and on_host_answer handles the
// reply.
void SniTray::ask_for_host() {
  std::lock_guard lock(bus_mutex_);
  if (bus_ == nullptr) return;
  DBusMessage* call = dbus_message_new_method_call(WATCHER_NAME, WATCHER_PATH, PROPERTIES_INTERFACE, "Get");
  const char* interface = WATCHER_NAME;
  const char* property = HOST_REGISTERED_PROPERTY;
  dbus_message_append_args(call, DBUS_TYPE_STRING, &interface, DBUS_TYPE_STRING, &property, DBUS_TYPE_INVALID);
  DBusPendingCall* pending = nullptr;
  if (dbus_connection_send_with_reply(bus_, call, &pending, WATCHER_CALL_TIMEOUT_MS) && pending != nullptr) {
    dbus_pending_call_set_notify(pending, &SniTray::on_host_answer, this, nullptr);
    dbus_pending_call_unref(pending);
  }
  dbus_message_unref(call);
}

void SniTray::on_host_answer(DBusPendingCall* pending, void* data) {
  auto* self = static_cast<SniTray*>(data);
  DBusMessage* reply = dbus_pending_call_steal_reply(pending);
  if (reply == nullptr) return;
  // Only a plain "no" counts: a watcher that does not answer the question took the
  // item, and is trusted to show it as before.
  bool host = true;
  DBusMessageIter args;
  DBusMessageIter variant;
  // Unpacks a variant holding a boolean; any step that does not match leaves host at true.
  if (dbus_message_get_type(reply) == DBUS_MESSAGE_TYPE_METHOD_RETURN && dbus_message_iter_init(reply, &args) &&
      dbus_message_iter_get_arg_type(&args) == DBUS_TYPE_VARIANT) {
    dbus_message_iter_recurse(&args, &variant);
    if (dbus_message_iter_get_arg_type(&variant) == DBUS_TYPE_BOOLEAN) {
      dbus_bool_t value = TRUE;
      dbus_message_iter_get_basic(&variant, &value);
      host = value != FALSE;
    }
  }
  dbus_message_unref(reply);
  self->registration_changed(host ? Registration::registered : Registration::no_host, "");
}

// exchange keeps repeated reports of the same state quiet, so neither the log nor the callback
// fires unless the state differs. on_host_change gets true only for registered; refused and
// no_host both give false.
void SniTray::registration_changed(Registration now, const std::string& why) {
  if (registration_.exchange(now) == now) return;
  if (now == Registration::refused) {
    log::warn(LOG_TARGET, "sem área de notificação (StatusNotifierWatcher): {}; o ícone aparece quando houver uma", why);
  } else if (now == Registration::no_host) {
    log::warn(LOG_TARGET, "a área de notificação (StatusNotifierWatcher) não tem quem mostre ícones; o ícone aparece "
                          "quando houver");
  } else {
    log::info(LOG_TARGET, "ícone registado na área de notificação");
  }
  if (on_host_change_) on_host_change_(now == Registration::registered);
}

DBusHandlerResult SniTray::on_signal(DBusConnection*, DBusMessage* message, void* data) {
  auto* self = static_cast<SniTray*>(data);
  if (dbus_message_is_signal(message, "org.freedesktop.DBus", "NameOwnerChanged") &&
      dbus_message_has_signature(message, "sss")) {
    const char* name = nullptr;
    const char* old_owner = nullptr;
    const char* new_owner = nullptr;
    if (dbus_message_get_args(message, nullptr, DBUS_TYPE_STRING, &name, DBUS_TYPE_STRING, &old_owner,
                              DBUS_TYPE_STRING, &new_owner, DBUS_TYPE_INVALID) &&
        std::string_view(name) == WATCHER_NAME) {
      // An empty new-owner string means the watcher's name was released.
      if (*new_owner != '\0') {
        self->register_with_watcher();
      } else {
        self->registration_changed(Registration::refused, "o StatusNotifierWatcher saiu");
      }
    }
  }
  // A host arriving or leaving does not change the item's registration, so only the host question
  // is asked again.
  if (dbus_message_is_signal(message, WATCHER_NAME, "StatusNotifierHostRegistered") ||
      dbus_message_is_signal(message, WATCHER_NAME, "StatusNotifierHostUnregistered")) {
    self->ask_for_host();
  }
  // Not-yet-handled lets every message continue to the object-path handlers.
  return DBUS_HANDLER_RESULT_NOT_YET_HANDLED;
}

DBusHandlerResult SniTray::on_message(DBusConnection* connection, DBusMessage* message, void* data) {
  auto* self = static_cast<SniTray*>(data);
  // Only the two registered paths reach this handler, so any path other than the menu path is the
  // item.
  const bool menu = std::string_view(dbus_message_get_path(message)) == MENU_PATH;
  DBusMessage* reply = menu ? self->menu_call(message) : self->item_call(message);
  // A null reply means the call is not one that this object serves.
  if (reply == nullptr) return DBUS_HANDLER_RESULT_NOT_YET_HANDLED;
  // A call that asked for no reply gets none.
  if (!dbus_message_get_no_reply(message)) dbus_connection_send(connection, reply, nullptr);
  dbus_message_unref(reply);
  return DBUS_HANDLER_RESULT_HANDLED;
}

DBusMessage* SniTray::introspection(DBusMessage* message, const char* xml) {
  DBusMessage* reply = dbus_message_new_method_return(message);
  // xml is passed by address, as dbus_message_append_args takes string arguments.
  dbus_message_append_args(reply, DBUS_TYPE_STRING, &xml, DBUS_TYPE_INVALID);
  return reply;
}

// Each known name returns right after appending its variant. Any name that reaches the end is
// written as ToolTip, so callers pass only names from ITEM_PROPERTIES.
void SniTray::append_item_property(DBusMessageIter* iter, std::string_view name) const {
  if (name == "Category") return append_string_variant(iter, "ApplicationStatus");
  if (name == "Id") return append_string_variant(iter, "nivora-app");
  if (name == "Title") return append_string_variant(iter, tooltip_);
  if (name == "Status") return append_string_variant(iter, "Active");
  if (name == "IconName") return append_string_variant(iter, "");
  if (name == "ItemIsMenu") return append_bool_variant(iter, true);
  if (name == "Menu") {
    const char* path = MENU_PATH;
    return append_basic_variant(iter, DBUS_TYPE_OBJECT_PATH, "o", &path);
  }
  DBusMessageIter variant;
  if (name == "IconPixmap") {
    dbus_message_iter_open_container(iter, DBUS_TYPE_VARIANT, "a(iiay)", &variant);
    append_pixmaps(&variant, pixmaps_);
  } else {  // ToolTip
    // ToolTip is (icon name, icon pixmaps, title, text): an empty icon name, no pixmaps, the
    // tooltip as the title and empty text.
    dbus_message_iter_open_container(iter, DBUS_TYPE_VARIANT, "(sa(iiay)ss)", &variant);
    DBusMessageIter tip;
    dbus_message_iter_open_container(&variant, DBUS_TYPE_STRUCT, nullptr, &tip);
    const char* empty = "";
    const char* title = tooltip_.c_str();
    dbus_message_iter_append_basic(&tip, DBUS_TYPE_STRING, &empty);
    append_pixmaps(&tip, {});
    dbus_message_iter_append_basic(&tip, DBUS_TYPE_STRING, &title);
    dbus_message_iter_append_basic(&tip, DBUS_TYPE_STRING, &empty);
    dbus_message_iter_close_container(&variant, &tip);
  }
  dbus_message_iter_close_container(iter, &variant);
}

namespace {

// The item properties that GetAll returns, in this order; Get refuses any name outside this list.
constexpr std::array<std::string_view, 9> ITEM_PROPERTIES = {"Category",   "Id",      "Title",      "Status", "IconName",
                                                             "IconPixmap", "ToolTip", "ItemIsMenu", "Menu"};
constexpr std::array<std::string_view, 4> MENU_PROPERTIES = {"Version", "TextDirection", "Status", "IconThemePath"};

template <std::size_t N>
bool known(const std::array<std::string_view, N>& names, std::string_view name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

DBusMessage* invalid_args(DBusMessage* message, const char* what) {
  return dbus_message_new_error(message, DBUS_ERROR_INVALID_ARGS, what);
}

// The int32 items of the array argument, or nothing when there are more than a call may name.
std::optional<std::vector<std::int32_t>> id_list(DBusMessageIter* array_arg) {
  // Reads an ai argument with one fixed-array call. An empty array yields an empty list, and the
  // count is checked before anything is copied.
  DBusMessageIter array;
  dbus_message_iter_recurse(array_arg, &array);
  const std::int32_t* ids = nullptr;
  int count = 0;
  dbus_message_iter_get_fixed_array(&array, &ids, &count);
  if (count < 0 || count > MAX_IDS_PER_CALL) return std::nullopt;
  return std::vector<std::int32_t>(ids, ids + count);
}

}  // namespace

// Returns a reply for the calls the item serves, or null for any other. Get and GetAll do not look
// at the interface argument, so every interface name gets the same item properties.
DBusMessage* SniTray::item_call(DBusMessage* message) {
  if (dbus_message_is_method_call(message, INTROSPECTABLE_INTERFACE, "Introspect")) {
    return introspection(message, ITEM_XML);
  }
  if (dbus_message_is_method_call(message, PROPERTIES_INTERFACE, "Get")) {
    const char* interface = nullptr;
    const char* name = nullptr;
    if (!dbus_message_has_signature(message, "ss") ||
        !dbus_message_get_args(message, nullptr, DBUS_TYPE_STRING, &interface, DBUS_TYPE_STRING, &name,
                               DBUS_TYPE_INVALID)) {
      return invalid_args(message, "Get(ss)");
    }
    if (!known(ITEM_PROPERTIES, name)) return dbus_message_new_error(message, DBUS_ERROR_UNKNOWN_PROPERTY, "no such property");
    DBusMessage* reply = dbus_message_new_method_return(message);
    DBusMessageIter iter;
    dbus_message_iter_init_append(reply, &iter);
    append_item_property(&iter, name);
    return reply;
  }
  if (dbus_message_is_method_call(message, PROPERTIES_INTERFACE, "GetAll")) {
    if (!dbus_message_has_signature(message, "s")) return invalid_args(message, "GetAll(s)");
    DBusMessage* reply = dbus_message_new_method_return(message);
    DBusMessageIter iter;
    DBusMessageIter dict;
    dbus_message_iter_init_append(reply, &iter);
    dbus_message_iter_open_container(&iter, DBUS_TYPE_ARRAY, "{sv}", &dict);
    // Each property goes through the same writer as Get, so the two answers agree.
    for (std::string_view name : ITEM_PROPERTIES) {
      const std::string key(name);
      append_entry(&dict, key.c_str(), [&](DBusMessageIter* v) { append_item_property(v, name); });
    }
    dbus_message_iter_close_container(&iter, &dict);
    return reply;
  }
  // Clicks on the item itself: the host opens the menu (ItemIsMenu).
  for (const char* method : {"Activate", "SecondaryActivate", "ContextMenu", "Scroll"}) {
    // Answered with an empty success and no further action.
    if (dbus_message_is_method_call(message, ITEM_INTERFACE, method)) return dbus_message_new_method_return(message);
  }
  return nullptr;
}

// Serves dbusmenu calls from the snapshot. Each signature is checked before any argument is read,
// so the get_basic calls that follow find the types they expect.
DBusMessage* SniTray::menu_call(DBusMessage* message) {
  if (dbus_message_is_method_call(message, INTROSPECTABLE_INTERFACE, "Introspect")) {
    return introspection(message, MENU_XML);
  }
  if (dbus_message_is_method_call(message, PROPERTIES_INTERFACE, "Get") ||
      dbus_message_is_method_call(message, PROPERTIES_INTERFACE, "GetAll")) {
    return menu_properties(message);
  }
  if (dbus_message_is_method_call(message, MENU_INTERFACE, "GetLayout")) {
    std::int32_t parent = 0;
    // A depth of -1 is the full tree below the parent; the signature check ensures both ints are
    // present.
    std::int32_t depth = -1;
    if (!dbus_message_has_signature(message, "iias")) return invalid_args(message, "GetLayout(iias)");
    DBusMessageIter args;
    dbus_message_iter_init(message, &args);
    dbus_message_iter_get_basic(&args, &parent);
    dbus_message_iter_next(&args);
    dbus_message_iter_get_basic(&args, &depth);
    // The lock spans the whole reply, so a concurrent sync cannot replace the snapshot halfway
    // through a layout.
    std::lock_guard lock(mutex_);
    if (parent < 0 || static_cast<std::size_t>(parent) >= snapshot_.entries.size()) {
      return invalid_args(message, "no such menu entry");
    }
    DBusMessage* reply = dbus_message_new_method_return(message);
    DBusMessageIter iter;
    dbus_message_iter_init_append(reply, &iter);
    // The revision sent here is the one hosts compare against LayoutUpdated.
    dbus_message_iter_append_basic(&iter, DBUS_TYPE_UINT32, &snapshot_.revision);
    append_layout(&iter, snapshot_, snapshot_.entries[static_cast<std::size_t>(parent)], depth);
    return reply;
  }
  if (dbus_message_is_method_call(message, MENU_INTERFACE, "GetGroupProperties")) {
    return group_properties(message);
  }
  if (dbus_message_is_method_call(message, MENU_INTERFACE, "GetProperty")) {
    return dbus_message_new_error(message, DBUS_ERROR_NOT_SUPPORTED, "use GetGroupProperties");
  }
  if (dbus_message_is_method_call(message, MENU_INTERFACE, "Event")) {
    if (!dbus_message_has_signature(message, "isvu")) return invalid_args(message, "Event(isvu)");
    std::int32_t number = 0;
    const char* event = nullptr;
    DBusMessageIter args;
    dbus_message_iter_init(message, &args);
    dbus_message_iter_get_basic(&args, &number);
    dbus_message_iter_next(&args);
    dbus_message_iter_get_basic(&args, &event);
    // exists accepts 0, the root, but clicked finds no command there and does nothing.
    if (!exists(number)) return invalid_args(message, "no such menu entry");
    // Other events, such as hovered, are acknowledged and ignored.
    if (std::string_view(event) == "clicked") clicked(number);
    return dbus_message_new_method_return(message);
  }
  if (dbus_message_is_method_call(message, MENU_INTERFACE, "EventGroup")) {
    if (!dbus_message_has_signature(message, "a(isvu)")) return invalid_args(message, "EventGroup(a(isvu))");
    DBusMessageIter args;
    DBusMessageIter array;
    dbus_message_iter_init(message, &args);
    dbus_message_iter_recurse(&args, &array);
    std::vector<std::int32_t> unknown;
    // Counts the structs as it reads them and refuses once MAX_IDS_PER_CALL have been read. Clicks
    // among the events read before the limit have already been passed on.
    for (int seen = 0; dbus_message_iter_get_arg_type(&array) == DBUS_TYPE_STRUCT; ++seen) {
      if (seen == MAX_IDS_PER_CALL) return dbus_message_new_error(message, DBUS_ERROR_LIMITS_EXCEEDED, "too many events");
      DBusMessageIter event;
      dbus_message_iter_recurse(&array, &event);
      std::int32_t number = 0;
      const char* kind = nullptr;
      dbus_message_iter_get_basic(&event, &number);
      dbus_message_iter_next(&event);
      dbus_message_iter_get_basic(&event, &kind);
      if (!exists(number)) {
        unknown.push_back(number);
      } else if (std::string_view(kind) == "clicked") {
        clicked(number);
      }
      dbus_message_iter_next(&array);
    }
    DBusMessage* reply = dbus_message_new_method_return(message);
    DBusMessageIter iter;
    dbus_message_iter_init_append(reply, &iter);
    // The reply lists the numbers that named no entry.
    append_ids(&iter, unknown);
    return reply;
  }
  if (dbus_message_is_method_call(message, MENU_INTERFACE, "AboutToShow")) {
    if (!dbus_message_has_signature(message, "i")) return invalid_args(message, "AboutToShow(i)");
    DBusMessage* reply = dbus_message_new_method_return(message);
    const dbus_bool_t update = FALSE;  // the layout is always current
    dbus_message_append_args(reply, DBUS_TYPE_BOOLEAN, &update, DBUS_TYPE_INVALID);
    return reply;
  }
  if (dbus_message_is_method_call(message, MENU_INTERFACE, "AboutToShowGroup")) {
    if (!dbus_message_has_signature(message, "ai")) return invalid_args(message, "AboutToShowGroup(ai)");
    DBusMessageIter args;
    dbus_message_iter_init(message, &args);
    // The reply holds an empty list of entries to update, followed by the numbers that name no
    // entry.
    const auto ids = id_list(&args);
    if (!ids) return dbus_message_new_error(message, DBUS_ERROR_LIMITS_EXCEEDED, "too many ids");
    std::vector<std::int32_t> unknown;
    for (std::int32_t n : *ids)
      if (!exists(n)) unknown.push_back(n);
    DBusMessage* reply = dbus_message_new_method_return(message);
    DBusMessageIter iter;
    dbus_message_iter_init_append(reply, &iter);
    append_ids(&iter, {});  // nothing needs an update
    append_ids(&iter, unknown);
    return reply;
  }
  return nullptr;
}

// Writes ids as an ai array with one fixed-array append; an empty vector gives an empty array.
void SniTray::append_ids(DBusMessageIter* iter, const std::vector<std::int32_t>& ids) {
  DBusMessageIter array;
  dbus_message_iter_open_container(iter, DBUS_TYPE_ARRAY, "i", &array);
  const std::int32_t* data = ids.data();
  dbus_message_iter_append_fixed_array(&array, DBUS_TYPE_INT32, &data, static_cast<int>(ids.size()));
  dbus_message_iter_close_container(iter, &array);
}

// Includes 0, the root. The lock is needed because sync may swap the snapshot from another thread.
bool SniTray::exists(std::int32_t number) {
  std::lock_guard lock(mutex_);
  return number >= 0 && static_cast<std::size_t>(number) < snapshot_.entries.size();
}

// Handles Get and GetAll on the menu path. The interface argument is not checked, so every
// interface name gets the dbusmenu properties.
DBusMessage* SniTray::menu_properties(DBusMessage* message) {
  const char* interface = nullptr;
  const char* name = nullptr;
  const bool single = dbus_message_is_method_call(message, PROPERTIES_INTERFACE, "Get");
  if (single && (!dbus_message_has_signature(message, "ss") ||
                 !dbus_message_get_args(message, nullptr, DBUS_TYPE_STRING, &interface, DBUS_TYPE_STRING, &name,
                                        DBUS_TYPE_INVALID))) {
    return invalid_args(message, "Get(ss)");
  }
  if (!single && !dbus_message_has_signature(message, "s")) return invalid_args(message, "GetAll(s)");
  if (single && !known(MENU_PROPERTIES, name)) {
    return dbus_message_new_error(message, DBUS_ERROR_UNKNOWN_PROPERTY, "no such property");
  }
  // Any property other than the first three is written as IconThemePath, an empty string array.
  // The known check above keeps Get within MENU_PROPERTIES.
  auto write = [](DBusMessageIter* iter, std::string_view property) {
    if (property == "Version") {
      const std::uint32_t version = DBUSMENU_VERSION;
      return append_basic_variant(iter, DBUS_TYPE_UINT32, "u", &version);
    }
    if (property == "TextDirection") return append_string_variant(iter, "ltr");
    if (property == "Status") return append_string_variant(iter, "normal");
    DBusMessageIter variant;  // IconThemePath: none
    DBusMessageIter paths;
    dbus_message_iter_open_container(iter, DBUS_TYPE_VARIANT, "as", &variant);
    dbus_message_iter_open_container(&variant, DBUS_TYPE_ARRAY, "s", &paths);
    dbus_message_iter_close_container(&variant, &paths);
    dbus_message_iter_close_container(iter, &variant);
  };
  DBusMessage* reply = dbus_message_new_method_return(message);
  DBusMessageIter iter;
  dbus_message_iter_init_append(reply, &iter);
  if (single) {
    write(&iter, name);
    return reply;
  }
  DBusMessageIter dict;
  dbus_message_iter_open_container(&iter, DBUS_TYPE_ARRAY, "{sv}", &dict);
  for (std::string_view property : MENU_PROPERTIES) {
    const std::string key(property);
    append_entry(&dict, key.c_str(), [&](DBusMessageIter* v) { write(v, property); });
  }
  dbus_message_iter_close_container(&iter, &dict);
  return reply;
}

DBusMessage* SniTray::group_properties(DBusMessage* message) {
  if (!dbus_message_has_signature(message, "aias")) return invalid_args(message, "GetGroupProperties(aias)");
  DBusMessageIter args;
  dbus_message_iter_init(message, &args);
  // The menu has a few dozen entries; a longer list is not a host asking for them.
  const auto numbers = id_list(&args);
  if (!numbers) return dbus_message_new_error(message, DBUS_ERROR_LIMITS_EXCEEDED, "too many ids");
  // Numbers outside the snapshot are skipped rather than failing the call, so the reply may hold
  // fewer structs than were asked for.
  std::lock_guard lock(mutex_);
  DBusMessage* reply = dbus_message_new_method_return(message);
  DBusMessageIter iter;
  DBusMessageIter list;
  dbus_message_iter_init_append(reply, &iter);
  dbus_message_iter_open_container(&iter, DBUS_TYPE_ARRAY, "(ia{sv})", &list);
  for (std::int32_t n : *numbers) {
    if (n < 0 || static_cast<std::size_t>(n) >= snapshot_.entries.size()) continue;
    DBusMessageIter one;
    dbus_message_iter_open_container(&list, DBUS_TYPE_STRUCT, nullptr, &one);
    dbus_message_iter_append_basic(&one, DBUS_TYPE_INT32, &n);
    append_entry_properties(&one, snapshot_.entries[static_cast<std::size_t>(n)]);
    dbus_message_iter_close_container(&list, &one);
  }
  dbus_message_iter_close_container(&iter, &list);
  return reply;
}

// The command is copied under the lock, and the lock is released before the gate and the sink, so
// a slow sink does not hold up sync or other calls.
void SniTray::clicked(std::int32_t number) {
  std::string command;
  {
    std::lock_guard lock(mutex_);
    const std::string* found = snapshot_.command_of(number);
    // Disabled entries, such as the special item before its first refresh, never reach the sink.
    if (found == nullptr || !snapshot_.entries[static_cast<std::size_t>(number)].enabled) return;
    command = *found;
  }
  // Only the bus thread clicks, so the gate needs no lock of its own.
  if (!gate_.admit(command, std::chrono::steady_clock::now())) return;
  // take_dropped runs only after an admitted command, so one debug line sums every drop since the
  // previous admit.
  if (const int dropped = gate_.take_dropped(); dropped > 0)
    log::debug(LOG_TARGET, "menu: {} cliques repetidos ou em excesso ignorados", dropped);
  // The sink runs on the bus thread.
  sink_(std::move(command));
}

}  // namespace nivora::tray
