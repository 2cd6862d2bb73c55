// The tray item on a private session bus, seen from a host the way a desktop sees it.
#include <dbus/dbus.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>

#include "menu_snapshot.h"
#include "nivora/tray/native_tray.h"

namespace nivora::tray {
namespace {

// A session bus of the test's own, so no desktop's bus is touched.
class PrivateBus {
public:
  PrivateBus() {
    pipe_ = popen("exec dbus-daemon --session --nofork --print-address=1 --print-pid=1", "r");
    if (pipe_ == nullptr) return;
    char line[512] = {};
    if (std::fgets(line, sizeof line, pipe_) == nullptr) return;
    std::string address = line;
    while (!address.empty() && address.back() == '\n') address.pop_back();
    if (std::fgets(line, sizeof line, pipe_) != nullptr) pid_ = std::atoi(line);
    setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 1);
    ok_ = !address.empty();
  }
  ~PrivateBus() {
    if (pid_ > 0) kill(pid_, SIGTERM);
    if (pipe_ != nullptr) pclose(pipe_);
  }
  bool ok() const { return ok_; }

private:
  FILE* pipe_ = nullptr;
  int pid_ = 0;
  bool ok_ = false;
};

// The host's side: a watcher that accepts registrations, and calls into the item.
class Host {
public:
  explicit Host(bool with_watcher) {
    connection_ = dbus_bus_get_private(DBUS_BUS_SESSION, nullptr);
    if (connection_ == nullptr) return;
    if (with_watcher) {
      dbus_bus_request_name(connection_, "org.kde.StatusNotifierWatcher", DBUS_NAME_FLAG_DO_NOT_QUEUE, nullptr);
      dbus_connection_add_filter(connection_, &Host::on_message, this, nullptr);
    }
    thread_ = std::thread([this] {
      while (running_ && dbus_connection_read_write_dispatch(connection_, 50)) {
      }
    });
  }
  ~Host() {
    running_ = false;
    if (thread_.joinable()) thread_.join();
    if (connection_ != nullptr) {
      dbus_connection_close(connection_);
      dbus_connection_unref(connection_);
    }
  }
  std::string registered() {
    std::lock_guard lock(mutex_);
    return registered_;
  }
  DBusConnection* connection() const { return connection_; }

private:
  static DBusHandlerResult on_message(DBusConnection* c, DBusMessage* m, void* data) {
    auto* self = static_cast<Host*>(data);
    if (!dbus_message_is_method_call(m, "org.kde.StatusNotifierWatcher", "RegisterStatusNotifierItem")) {
      return DBUS_HANDLER_RESULT_NOT_YET_HANDLED;
    }
    const char* name = nullptr;
    dbus_message_get_args(m, nullptr, DBUS_TYPE_STRING, &name, DBUS_TYPE_INVALID);
    {
      std::lock_guard lock(self->mutex_);
      self->registered_ = name != nullptr ? name : "";
    }
    DBusMessage* reply = dbus_message_new_method_return(m);
    dbus_connection_send(c, reply, nullptr);
    dbus_message_unref(reply);
    return DBUS_HANDLER_RESULT_HANDLED;
  }

  DBusConnection* connection_ = nullptr;
  std::atomic<bool> running_{true};
  std::thread thread_;
  std::mutex mutex_;
  std::string registered_;
};

// Walks a (ia{sv}av) layout and finds the entry whose label is `label`.
bool find_label(DBusMessageIter* node, const std::string& label, std::int32_t& number, std::int32_t& toggle) {
  DBusMessageIter fields;
  dbus_message_iter_recurse(node, &fields);
  std::int32_t id = 0;
  dbus_message_iter_get_basic(&fields, &id);
  dbus_message_iter_next(&fields);
  DBusMessageIter props;
  dbus_message_iter_recurse(&fields, &props);
  bool match = false;
  std::int32_t state = -1;
  while (dbus_message_iter_get_arg_type(&props) == DBUS_TYPE_DICT_ENTRY) {
    DBusMessageIter entry;
    DBusMessageIter value;
    dbus_message_iter_recurse(&props, &entry);
    const char* key = nullptr;
    dbus_message_iter_get_basic(&entry, &key);
    dbus_message_iter_next(&entry);
    dbus_message_iter_recurse(&entry, &value);
    if (std::string_view(key) == "label" && dbus_message_iter_get_arg_type(&value) == DBUS_TYPE_STRING) {
      const char* text = nullptr;
      dbus_message_iter_get_basic(&value, &text);
      match = label == text;
    }
    if (std::string_view(key) == "toggle-state") dbus_message_iter_get_basic(&value, &state);
    dbus_message_iter_next(&props);
  }
  if (match) {
    number = id;
    toggle = state;
    return true;
  }
  dbus_message_iter_next(&fields);
  DBusMessageIter children;
  dbus_message_iter_recurse(&fields, &children);
  while (dbus_message_iter_get_arg_type(&children) == DBUS_TYPE_VARIANT) {
    DBusMessageIter child;
    dbus_message_iter_recurse(&children, &child);
    if (find_label(&child, label, number, toggle)) return true;
    dbus_message_iter_next(&children);
  }
  return false;
}

class SniTrayTest : public ::testing::Test {
protected:
  // libdbus keeps the first session bus address it reads, so every test shares one bus.
  static void SetUpTestSuite() {
    if (std::system("command -v dbus-daemon >/dev/null 2>&1") == 0) bus_ = new PrivateBus();
  }
  static void TearDownTestSuite() {
    delete bus_;
    bus_ = nullptr;
  }
  void SetUp() override {
    if (bus_ == nullptr) GTEST_SKIP() << "no dbus-daemon";
    ASSERT_TRUE(bus_->ok());
  }

  // GetLayout of the whole menu; finds an entry by label.
  std::pair<std::int32_t, std::int32_t> entry(Host& host, const std::string& service, const std::string& label) {
    DBusMessage* call = dbus_message_new_method_call(service.c_str(), "/MenuBar", "com.canonical.dbusmenu", "GetLayout");
    const std::int32_t parent = 0;
    const std::int32_t depth = -1;
    DBusMessageIter iter;
    DBusMessageIter names;
    dbus_message_iter_init_append(call, &iter);
    dbus_message_iter_append_basic(&iter, DBUS_TYPE_INT32, &parent);
    dbus_message_iter_append_basic(&iter, DBUS_TYPE_INT32, &depth);
    dbus_message_iter_open_container(&iter, DBUS_TYPE_ARRAY, "s", &names);
    dbus_message_iter_close_container(&iter, &names);
    DBusMessage* reply = dbus_connection_send_with_reply_and_block(host.connection(), call, 2000, nullptr);
    dbus_message_unref(call);
    std::int32_t number = -1;
    std::int32_t toggle = -1;
    if (reply != nullptr) {
      DBusMessageIter args;
      dbus_message_iter_init(reply, &args);
      dbus_message_iter_next(&args);  // the revision
      find_label(&args, label, number, toggle);
      dbus_message_unref(reply);
    }
    return {number, toggle};
  }

  static PrivateBus* bus_;
};

PrivateBus* SniTrayTest::bus_ = nullptr;

MenuInputs inputs() {
  MenuInputs in;
  in.season = SeasonClock{Season::autumn, EffectKind::mist};
  in.active = EffectKind::mist;
  return in;
}

TEST_F(SniTrayTest, AHostSeesTheMenuAndItsClicksBecomeCommands) {
  Host host(/*with_watcher=*/true);
  const Translator en = load_catalogues("en");
  MenuInputs in = inputs();
  TrayMenu menu(en, in);
  menu.refresh(in);
  std::mutex mutex;
  std::vector<std::string> commands;
  TrayResult created = create_native_tray(menu, make_icon_image(), "Nivora App", [&](std::string id) {
    std::lock_guard lock(mutex);
    commands.push_back(std::move(id));
  });
  ASSERT_TRUE(created.tray) << created.error;
  const std::string service = host.registered();
  ASSERT_TRUE(service.starts_with("org.kde.StatusNotifierItem-")) << service;

  auto [pause, unchecked] = entry(host, service, "Pause");
  ASSERT_GT(pause, 0);
  EXPECT_EQ(unchecked, 0);
  EXPECT_GT(entry(host, service, "Call the Hedgehog").first, 0);

  DBusMessage* click = dbus_message_new_method_call(service.c_str(), "/MenuBar", "com.canonical.dbusmenu", "Event");
  const char* clicked = "clicked";
  const std::uint32_t time = 0;
  DBusMessageIter iter;
  DBusMessageIter data;
  dbus_message_iter_init_append(click, &iter);
  dbus_message_iter_append_basic(&iter, DBUS_TYPE_INT32, &pause);
  dbus_message_iter_append_basic(&iter, DBUS_TYPE_STRING, &clicked);
  dbus_message_iter_open_container(&iter, DBUS_TYPE_VARIANT, "s", &data);
  const char* empty = "";
  dbus_message_iter_append_basic(&data, DBUS_TYPE_STRING, &empty);
  dbus_message_iter_close_container(&iter, &data);
  dbus_message_iter_append_basic(&iter, DBUS_TYPE_UINT32, &time);
  DBusMessage* reply = dbus_connection_send_with_reply_and_block(host.connection(), click, 2000, nullptr);
  dbus_message_unref(click);
  ASSERT_NE(reply, nullptr);
  dbus_message_unref(reply);
  {
    std::lock_guard lock(mutex);
    EXPECT_EQ(commands, std::vector<std::string>{"pause"});
  }

  // The state changes; the host reads the new check mark.
  in.prefs.paused = true;
  menu.refresh(in);
  EXPECT_FALSE(created.tray->sync(menu));
  EXPECT_EQ(entry(host, service, "Pause").second, 1);
}

TEST_F(SniTrayTest, WithoutANotificationAreaTheTrayIsRefusedWithTheReason) {
  Host host(/*with_watcher=*/false);
  const Translator en = load_catalogues("en");
  TrayMenu menu(en, inputs());
  TrayResult created = create_native_tray(menu, make_icon_image(), "Nivora App", [](std::string) {});
  EXPECT_FALSE(created.tray);
  EXPECT_NE(created.error.find("StatusNotifierWatcher"), std::string::npos) << created.error;
}

TEST(MenuSnapshot, EntriesAreNumberedInTreeOrderWithAccessKeysEscaped) {
  Catalogue chosen = parse_catalogue("menu-quit = Quit_Now\n");
  const Translator tr("xx", chosen, parse_catalogue(""));
  TrayMenu menu(tr, inputs());
  const sni::MenuSnapshot s = sni::snapshot_of(menu);
  ASSERT_EQ(s.entries[0].children.size(), menu.items().size());
  const sni::MenuEntry& quit = s.entries[static_cast<std::size_t>(s.entries[0].children.back())];
  EXPECT_EQ(quit.command, "quit");
  EXPECT_EQ(quit.label, "Quit__Now");
  EXPECT_EQ(s.command_of(0), nullptr) << "the root is no command";
  EXPECT_EQ(s.command_of(static_cast<std::int32_t>(s.entries.size())), nullptr);
  EXPECT_EQ(*s.command_of(quit.number), "quit");
}

}  // namespace
}  // namespace nivora::tray
