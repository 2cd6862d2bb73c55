// The tray on Linux desktops: a StatusNotifierItem with its menu exported as a D-Bus menu,
// so KDE, GNOME (AppIndicator), XFCE and other hosts draw it natively. The session bus
// is served on a thread of its own that only reads a snapshot of the menu and posts the
// chosen commands; no toolkit loop runs beside the application's.
#include <dbus/dbus.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>

#include "menu_snapshot.h"
#include "nivora/tray/native_tray.h"

namespace nivora::tray {
namespace {

constexpr const char* ITEM_PATH = "/StatusNotifierItem";
constexpr const char* MENU_PATH = "/MenuBar";
constexpr const char* ITEM_INTERFACE = "org.kde.StatusNotifierItem";
constexpr const char* MENU_INTERFACE = "com.canonical.dbusmenu";
constexpr const char* PROPERTIES_INTERFACE = "org.freedesktop.DBus.Properties";
constexpr const char* INTROSPECTABLE_INTERFACE = "org.freedesktop.DBus.Introspectable";
constexpr const char* WATCHER_NAME = "org.kde.StatusNotifierWatcher";
constexpr const char* WATCHER_PATH = "/StatusNotifierWatcher";
constexpr int DISPATCH_TIMEOUT_MS = 100;
constexpr int WATCHER_CALL_TIMEOUT_MS = 2000;
constexpr std::uint32_t DBUSMENU_VERSION = 3;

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
  DBusMessageIter variant;
  dbus_message_iter_open_container(iter, DBUS_TYPE_VARIANT, signature, &variant);
  dbus_message_iter_append_basic(&variant, type, value);
  dbus_message_iter_close_container(iter, &variant);
}
void append_string_variant(DBusMessageIter* iter, const std::string& text) {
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

template <typename WriteValue>
void append_entry(DBusMessageIter* dict, const char* key, WriteValue&& write_value) {
  DBusMessageIter entry;
  dbus_message_iter_open_container(dict, DBUS_TYPE_DICT_ENTRY, nullptr, &entry);
  dbus_message_iter_append_basic(&entry, DBUS_TYPE_STRING, &key);
  write_value(&entry);
  dbus_message_iter_close_container(dict, &entry);
}

// An ARGB32 picture in network byte order: the form the item's pixmaps take.
void append_pixmaps(DBusMessageIter* iter, const IconImage* image) {
  DBusMessageIter array;
  dbus_message_iter_open_container(iter, DBUS_TYPE_ARRAY, "(iiay)", &array);
  if (image != nullptr) {
    DBusMessageIter pixmap;
    dbus_message_iter_open_container(&array, DBUS_TYPE_STRUCT, nullptr, &pixmap);
    const std::int32_t size = ICON_SIZE;
    dbus_message_iter_append_basic(&pixmap, DBUS_TYPE_INT32, &size);
    dbus_message_iter_append_basic(&pixmap, DBUS_TYPE_INT32, &size);
    IconImage argb{};
    for (std::size_t i = 0; i < image->size(); i += 4) {
      argb[i] = (*image)[i + 3];
      argb[i + 1] = (*image)[i];
      argb[i + 2] = (*image)[i + 1];
      argb[i + 3] = (*image)[i + 2];
    }
    DBusMessageIter bytes;
    dbus_message_iter_open_container(&pixmap, DBUS_TYPE_ARRAY, "y", &bytes);
    const std::uint8_t* data = argb.data();
    dbus_message_iter_append_fixed_array(&bytes, DBUS_TYPE_BYTE, &data, static_cast<int>(argb.size()));
    dbus_message_iter_close_container(&pixmap, &bytes);
    dbus_message_iter_close_container(&array, &pixmap);
  }
  dbus_message_iter_close_container(iter, &array);
}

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
      append_entry(&dict, "toggle-type", [](DBusMessageIter* v) { append_string_variant(v, "checkmark"); });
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
  DBusMessageIter node;
  dbus_message_iter_open_container(iter, DBUS_TYPE_STRUCT, nullptr, &node);
  dbus_message_iter_append_basic(&node, DBUS_TYPE_INT32, &e.number);
  append_entry_properties(&node, e);
  DBusMessageIter children;
  dbus_message_iter_open_container(&node, DBUS_TYPE_ARRAY, "v", &children);
  if (depth != 0) {
    for (std::int32_t child : e.children) {
      DBusMessageIter variant;
      dbus_message_iter_open_container(&children, DBUS_TYPE_VARIANT, "(ia{sv}av)", &variant);
      append_layout(&variant, s, s.entries[static_cast<std::size_t>(child)], depth < 0 ? -1 : depth - 1);
      dbus_message_iter_close_container(&children, &variant);
    }
  }
  dbus_message_iter_close_container(&node, &children);
  dbus_message_iter_close_container(iter, &node);
}

class SniTray final : public NativeTray {
public:
  SniTray(CommandSink sink, IconImage icon, std::string tooltip)
      : sink_(std::move(sink)), icon_(icon), tooltip_(std::move(tooltip)) {}

  ~SniTray() override {
    running_ = false;
    if (thread_.joinable()) thread_.join();
    if (connection_ != nullptr) {
      dbus_connection_close(connection_);
      dbus_connection_unref(connection_);
    }
  }

  std::string start(const TrayMenu& menu) {
    snapshot_ = sni::snapshot_of(menu);
    dbus_threads_init_default();
    DBusError error;
    dbus_error_init(&error);
    connection_ = dbus_bus_get_private(DBUS_BUS_SESSION, &error);
    if (connection_ == nullptr) return take(error, "sem barramento de sessão D-Bus");
    dbus_connection_set_exit_on_disconnect(connection_, FALSE);
    service_ = "org.kde.StatusNotifierItem-" + std::to_string(getpid()) + "-1";
    dbus_bus_request_name(connection_, service_.c_str(), DBUS_NAME_FLAG_DO_NOT_QUEUE, &error);
    if (dbus_error_is_set(&error)) return take(error, "o nome D-Bus do ícone está ocupado");
    const DBusObjectPathVTable vtable{nullptr, &SniTray::on_message, nullptr, nullptr, nullptr, nullptr};
    if (!dbus_connection_register_object_path(connection_, ITEM_PATH, &vtable, this) ||
        !dbus_connection_register_object_path(connection_, MENU_PATH, &vtable, this)) {
      return "não foi possível publicar o ícone no D-Bus";
    }
    // A host that starts later, or restarts, announces a new watcher: register again.
    dbus_bus_add_match(connection_,
                       "type='signal',interface='org.freedesktop.DBus',member='NameOwnerChanged',"
                       "arg0='org.kde.StatusNotifierWatcher'",
                       nullptr);
    dbus_connection_add_filter(connection_, &SniTray::on_signal, this, nullptr);
    if (std::string failure = register_with_watcher(); !failure.empty()) return failure;
    running_ = true;
    thread_ = std::thread([this] {
      while (running_ && dbus_connection_read_write_dispatch(connection_, DISPATCH_TIMEOUT_MS)) {
      }
    });
    return {};
  }

  std::optional<std::string> sync(const TrayMenu& menu) override {
    std::uint32_t revision = 0;
    {
      std::lock_guard lock(mutex_);
      const std::uint32_t next = snapshot_.revision + 1;
      snapshot_ = sni::snapshot_of(menu);
      snapshot_.revision = revision = next;
    }
    DBusMessage* signal = dbus_message_new_signal(MENU_PATH, MENU_INTERFACE, "LayoutUpdated");
    const std::int32_t parent = 0;
    dbus_message_append_args(signal, DBUS_TYPE_UINT32, &revision, DBUS_TYPE_INT32, &parent, DBUS_TYPE_INVALID);
    dbus_connection_send(connection_, signal, nullptr);
    dbus_message_unref(signal);
    return std::nullopt;
  }

  // The host shows the menu itself when the user clicks the item; a program cannot
  // ask it to. Opening from the shortcut therefore has nothing to do here.
  void open_menu_at_cursor() override {}

private:
  static std::string take(DBusError& error, const char* fallback) {
    std::string text = dbus_error_is_set(&error) ? error.message : fallback;
    dbus_error_free(&error);
    return text;
  }

  std::string register_with_watcher() {
    DBusMessage* call =
        dbus_message_new_method_call(WATCHER_NAME, WATCHER_PATH, WATCHER_NAME, "RegisterStatusNotifierItem");
    const char* name = service_.c_str();
    dbus_message_append_args(call, DBUS_TYPE_STRING, &name, DBUS_TYPE_INVALID);
    DBusError error;
    dbus_error_init(&error);
    DBusMessage* reply =
        dbus_connection_send_with_reply_and_block(connection_, call, WATCHER_CALL_TIMEOUT_MS, &error);
    dbus_message_unref(call);
    if (reply == nullptr) return "nenhuma área de notificação (StatusNotifierWatcher): " + take(error, "sem resposta");
    dbus_message_unref(reply);
    return {};
  }

  static DBusHandlerResult on_signal(DBusConnection*, DBusMessage* message, void* data) {
    auto* self = static_cast<SniTray*>(data);
    if (dbus_message_is_signal(message, "org.freedesktop.DBus", "NameOwnerChanged")) {
      const char* name = nullptr;
      const char* old_owner = nullptr;
      const char* new_owner = nullptr;
      if (dbus_message_get_args(message, nullptr, DBUS_TYPE_STRING, &name, DBUS_TYPE_STRING, &old_owner,
                                DBUS_TYPE_STRING, &new_owner, DBUS_TYPE_INVALID) &&
          std::string_view(name) == WATCHER_NAME && *new_owner != '\0') {
        // Not from this thread's dispatch: a blocking call here would wait for itself.
        DBusMessage* call = dbus_message_new_method_call(WATCHER_NAME, WATCHER_PATH, WATCHER_NAME,
                                                         "RegisterStatusNotifierItem");
        const char* service = self->service_.c_str();
        dbus_message_append_args(call, DBUS_TYPE_STRING, &service, DBUS_TYPE_INVALID);
        dbus_connection_send(self->connection_, call, nullptr);
        dbus_message_unref(call);
      }
    }
    return DBUS_HANDLER_RESULT_NOT_YET_HANDLED;
  }

  static DBusHandlerResult on_message(DBusConnection* connection, DBusMessage* message, void* data) {
    auto* self = static_cast<SniTray*>(data);
    const bool menu = std::string_view(dbus_message_get_path(message)) == MENU_PATH;
    DBusMessage* reply = menu ? self->menu_call(message) : self->item_call(message);
    if (reply == nullptr) return DBUS_HANDLER_RESULT_NOT_YET_HANDLED;
    dbus_connection_send(connection, reply, nullptr);
    dbus_message_unref(reply);
    return DBUS_HANDLER_RESULT_HANDLED;
  }

  static DBusMessage* introspection(DBusMessage* message, const char* xml) {
    DBusMessage* reply = dbus_message_new_method_return(message);
    dbus_message_append_args(reply, DBUS_TYPE_STRING, &xml, DBUS_TYPE_INVALID);
    return reply;
  }

  void append_item_property(DBusMessageIter* iter, std::string_view name) const {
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
      append_pixmaps(&variant, &icon_);
    } else {  // ToolTip
      dbus_message_iter_open_container(iter, DBUS_TYPE_VARIANT, "(sa(iiay)ss)", &variant);
      DBusMessageIter tip;
      dbus_message_iter_open_container(&variant, DBUS_TYPE_STRUCT, nullptr, &tip);
      const char* empty = "";
      const char* title = tooltip_.c_str();
      dbus_message_iter_append_basic(&tip, DBUS_TYPE_STRING, &empty);
      append_pixmaps(&tip, nullptr);
      dbus_message_iter_append_basic(&tip, DBUS_TYPE_STRING, &title);
      dbus_message_iter_append_basic(&tip, DBUS_TYPE_STRING, &empty);
      dbus_message_iter_close_container(&variant, &tip);
    }
    dbus_message_iter_close_container(iter, &variant);
  }

  DBusMessage* item_call(DBusMessage* message) {
    if (dbus_message_is_method_call(message, INTROSPECTABLE_INTERFACE, "Introspect")) {
      return introspection(message, ITEM_XML);
    }
    static constexpr const char* ITEM_PROPERTIES[] = {"Category", "Id",      "Title",      "Status", "IconName",
                                                      "IconPixmap", "ToolTip", "ItemIsMenu", "Menu"};
    if (dbus_message_is_method_call(message, PROPERTIES_INTERFACE, "Get")) {
      const char* interface = nullptr;
      const char* name = nullptr;
      if (!dbus_message_get_args(message, nullptr, DBUS_TYPE_STRING, &interface, DBUS_TYPE_STRING, &name,
                                 DBUS_TYPE_INVALID)) {
        return dbus_message_new_error(message, DBUS_ERROR_INVALID_ARGS, "Get(ss)");
      }
      for (const char* known : ITEM_PROPERTIES) {
        if (std::string_view(known) != name) continue;
        DBusMessage* reply = dbus_message_new_method_return(message);
        DBusMessageIter iter;
        dbus_message_iter_init_append(reply, &iter);
        append_item_property(&iter, name);
        return reply;
      }
      return dbus_message_new_error(message, DBUS_ERROR_UNKNOWN_PROPERTY, name);
    }
    if (dbus_message_is_method_call(message, PROPERTIES_INTERFACE, "GetAll")) {
      DBusMessage* reply = dbus_message_new_method_return(message);
      DBusMessageIter iter;
      DBusMessageIter dict;
      dbus_message_iter_init_append(reply, &iter);
      dbus_message_iter_open_container(&iter, DBUS_TYPE_ARRAY, "{sv}", &dict);
      for (const char* name : ITEM_PROPERTIES) {
        append_entry(&dict, name, [&](DBusMessageIter* v) { append_item_property(v, name); });
      }
      dbus_message_iter_close_container(&iter, &dict);
      return reply;
    }
    // Clicks on the item itself: the host opens the menu (ItemIsMenu).
    for (const char* method : {"Activate", "SecondaryActivate", "ContextMenu", "Scroll"}) {
      if (dbus_message_is_method_call(message, ITEM_INTERFACE, method)) return dbus_message_new_method_return(message);
    }
    return nullptr;
  }

  DBusMessage* menu_call(DBusMessage* message) {
    if (dbus_message_is_method_call(message, INTROSPECTABLE_INTERFACE, "Introspect")) {
      return introspection(message, MENU_XML);
    }
    if (dbus_message_is_method_call(message, PROPERTIES_INTERFACE, "Get") ||
        dbus_message_is_method_call(message, PROPERTIES_INTERFACE, "GetAll")) {
      return menu_properties(message);
    }
    if (dbus_message_is_method_call(message, MENU_INTERFACE, "GetLayout")) {
      std::int32_t parent = 0;
      std::int32_t depth = -1;
      DBusMessageIter args;
      if (dbus_message_iter_init(message, &args) && dbus_message_iter_get_arg_type(&args) == DBUS_TYPE_INT32) {
        dbus_message_iter_get_basic(&args, &parent);
        if (dbus_message_iter_next(&args) && dbus_message_iter_get_arg_type(&args) == DBUS_TYPE_INT32) {
          dbus_message_iter_get_basic(&args, &depth);
        }
      }
      std::lock_guard lock(mutex_);
      if (parent < 0 || static_cast<std::size_t>(parent) >= snapshot_.entries.size()) {
        return dbus_message_new_error(message, DBUS_ERROR_INVALID_ARGS, "no such menu entry");
      }
      DBusMessage* reply = dbus_message_new_method_return(message);
      DBusMessageIter iter;
      dbus_message_iter_init_append(reply, &iter);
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
      std::int32_t number = 0;
      const char* event = nullptr;
      DBusMessageIter args;
      if (dbus_message_iter_init(message, &args) && dbus_message_iter_get_arg_type(&args) == DBUS_TYPE_INT32) {
        dbus_message_iter_get_basic(&args, &number);
        if (dbus_message_iter_next(&args) && dbus_message_iter_get_arg_type(&args) == DBUS_TYPE_STRING) {
          dbus_message_iter_get_basic(&args, &event);
        }
      }
      if (event != nullptr && std::string_view(event) == "clicked") clicked(number);
      return dbus_message_new_method_return(message);
    }
    if (dbus_message_is_method_call(message, MENU_INTERFACE, "EventGroup")) {
      DBusMessageIter args;
      DBusMessageIter array;
      if (dbus_message_iter_init(message, &args) && dbus_message_iter_get_arg_type(&args) == DBUS_TYPE_ARRAY) {
        dbus_message_iter_recurse(&args, &array);
        while (dbus_message_iter_get_arg_type(&array) == DBUS_TYPE_STRUCT) {
          DBusMessageIter event;
          dbus_message_iter_recurse(&array, &event);
          std::int32_t number = 0;
          const char* kind = nullptr;
          if (dbus_message_iter_get_arg_type(&event) == DBUS_TYPE_INT32) {
            dbus_message_iter_get_basic(&event, &number);
            if (dbus_message_iter_next(&event) && dbus_message_iter_get_arg_type(&event) == DBUS_TYPE_STRING) {
              dbus_message_iter_get_basic(&event, &kind);
            }
          }
          if (kind != nullptr && std::string_view(kind) == "clicked") clicked(number);
          dbus_message_iter_next(&array);
        }
      }
      DBusMessage* reply = dbus_message_new_method_return(message);
      DBusMessageIter iter;
      DBusMessageIter none;
      dbus_message_iter_init_append(reply, &iter);
      dbus_message_iter_open_container(&iter, DBUS_TYPE_ARRAY, "i", &none);
      dbus_message_iter_close_container(&iter, &none);
      return reply;
    }
    if (dbus_message_is_method_call(message, MENU_INTERFACE, "AboutToShow")) {
      DBusMessage* reply = dbus_message_new_method_return(message);
      const dbus_bool_t update = FALSE;  // the layout is always current
      dbus_message_append_args(reply, DBUS_TYPE_BOOLEAN, &update, DBUS_TYPE_INVALID);
      return reply;
    }
    if (dbus_message_is_method_call(message, MENU_INTERFACE, "AboutToShowGroup")) {
      DBusMessage* reply = dbus_message_new_method_return(message);
      DBusMessageIter iter;
      DBusMessageIter empty;
      dbus_message_iter_init_append(reply, &iter);
      for (int i = 0; i < 2; ++i) {
        dbus_message_iter_open_container(&iter, DBUS_TYPE_ARRAY, "i", &empty);
        dbus_message_iter_close_container(&iter, &empty);
      }
      return reply;
    }
    return nullptr;
  }

  DBusMessage* menu_properties(DBusMessage* message) {
    const char* interface = nullptr;
    const char* name = nullptr;
    const bool single = dbus_message_is_method_call(message, PROPERTIES_INTERFACE, "Get");
    if (single && !dbus_message_get_args(message, nullptr, DBUS_TYPE_STRING, &interface, DBUS_TYPE_STRING, &name,
                                         DBUS_TYPE_INVALID)) {
      return dbus_message_new_error(message, DBUS_ERROR_INVALID_ARGS, "Get(ss)");
    }
    auto write = [](DBusMessageIter* iter, std::string_view property) {
      if (property == "Version") {
        const std::uint32_t version = DBUSMENU_VERSION;
        return append_basic_variant(iter, DBUS_TYPE_UINT32, "u", &version);
      }
      if (property == "TextDirection") return append_string_variant(iter, "ltr");
      if (property == "Status") return append_string_variant(iter, "normal");
      DBusMessageIter variant;
      DBusMessageIter paths;
      dbus_message_iter_open_container(iter, DBUS_TYPE_VARIANT, "as", &variant);
      dbus_message_iter_open_container(&variant, DBUS_TYPE_ARRAY, "s", &paths);
      dbus_message_iter_close_container(&variant, &paths);
      dbus_message_iter_close_container(iter, &variant);
    };
    static constexpr const char* MENU_PROPERTIES[] = {"Version", "TextDirection", "Status", "IconThemePath"};
    DBusMessage* reply = dbus_message_new_method_return(message);
    DBusMessageIter iter;
    dbus_message_iter_init_append(reply, &iter);
    if (single) {
      write(&iter, name);
      return reply;
    }
    DBusMessageIter dict;
    dbus_message_iter_open_container(&iter, DBUS_TYPE_ARRAY, "{sv}", &dict);
    for (const char* property : MENU_PROPERTIES) {
      append_entry(&dict, property, [&](DBusMessageIter* v) { write(v, property); });
    }
    dbus_message_iter_close_container(&iter, &dict);
    return reply;
  }

  DBusMessage* group_properties(DBusMessage* message) {
    std::vector<std::int32_t> numbers;
    DBusMessageIter args;
    if (dbus_message_iter_init(message, &args) && dbus_message_iter_get_arg_type(&args) == DBUS_TYPE_ARRAY) {
      DBusMessageIter array;
      dbus_message_iter_recurse(&args, &array);
      while (dbus_message_iter_get_arg_type(&array) == DBUS_TYPE_INT32) {
        std::int32_t n = 0;
        dbus_message_iter_get_basic(&array, &n);
        numbers.push_back(n);
        dbus_message_iter_next(&array);
      }
    }
    std::lock_guard lock(mutex_);
    DBusMessage* reply = dbus_message_new_method_return(message);
    DBusMessageIter iter;
    DBusMessageIter list;
    dbus_message_iter_init_append(reply, &iter);
    dbus_message_iter_open_container(&iter, DBUS_TYPE_ARRAY, "(ia{sv})", &list);
    for (std::int32_t n : numbers) {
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

  void clicked(std::int32_t number) {
    std::string command;
    {
      std::lock_guard lock(mutex_);
      const std::string* found = snapshot_.command_of(number);
      if (found == nullptr || !snapshot_.entries[static_cast<std::size_t>(number)].enabled) return;
      command = *found;
    }
    sink_(std::move(command));
  }

  CommandSink sink_;
  IconImage icon_;
  std::string tooltip_;
  DBusConnection* connection_ = nullptr;
  std::string service_;
  std::mutex mutex_;
  sni::MenuSnapshot snapshot_;
  std::atomic<bool> running_{false};
  std::thread thread_;
};

}  // namespace

TrayResult create_native_tray(const TrayMenu& menu, const IconImage& icon, const std::string& tooltip,
                              CommandSink on_command) {
  auto tray = std::make_unique<SniTray>(std::move(on_command), icon, tooltip);
  if (std::string error = tray->start(menu); !error.empty()) return {nullptr, std::move(error)};
  return {std::move(tray), {}};
}

}  // namespace nivora::tray
