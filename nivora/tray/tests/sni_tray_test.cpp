// The tray item on a private session bus, seen from a host the way a desktop sees it.
#include <dbus/dbus.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <thread>

#include "menu_snapshot.h"
#include "nivora/log.h"
#include "sni_tray.h"
#include "nivora/tray/native_tray.h"

#include <glib.h>

// Xlib last: its macros (Status, None) would rename what the headers above declare.
#include "test_tray_manager.h"

namespace nivora::tray {
namespace {

// A session bus of the test's own at a fixed address, so no desktop's bus is touched and a
// restarted daemon is found where the lost one was.
class PrivateBus {
public:
  // Exports the bus address before any libdbus call can read it, overwriting a desktop's address,
  // so every later session-bus connection in this process, the item's and each Host's, lands on
  // this daemon; ok_ keeps whether the first start worked.
  PrivateBus() {
    // The process id in the name keeps parallel test runs apart, e.g. pid 4242 gives
    // nivora-sni-bus-4242 in the temp directory; the same path is reused when the bus is
    // restarted.
    socket_ = std::filesystem::temp_directory_path() / ("nivora-sni-bus-" + std::to_string(getpid()));
    setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + socket_.string()).c_str(), 1);
    ok_ = start();
  }
  ~PrivateBus() { stop(); }
  bool ok() const { return ok_; }

  bool start() {
    // A socket file left at the path would make the daemon's bind fail, both from an earlier run
    // and after stop() before a restart.
    std::filesystem::remove(socket_);
    // exec makes the shell become dbus-daemon, so the pid it prints is the daemon's own and the
    // SIGTERM in stop() reaches it; --nofork keeps it a child of the pipe and --print-pid=1 writes
    // that pid to the pipe.
    const std::string command = "exec dbus-daemon --session --nofork --print-pid=1 --address=unix:path=" + socket_.string();
    pipe_ = popen(command.c_str(), "r");
    if (pipe_ == nullptr) return false;
    char line[64] = {};
    // Only the first line is read; an empty or non-numeric line leaves pid_ at 0 (atoi gives 0),
    // so start() reports failure.
    if (std::fgets(line, sizeof line, pipe_) != nullptr) pid_ = std::atoi(line);
    return pid_ > 0;
  }
  // The daemon is killed before pclose because pclose waits for the child, which with --nofork
  // runs until signalled; clearing both fields makes a second stop(), as from the destructor after
  // a test's own stop, do nothing.
  void stop() {
    if (pid_ > 0) kill(pid_, SIGTERM);
    if (pipe_ != nullptr) pclose(pipe_);
    pid_ = 0;
    pipe_ = nullptr;
  }

private:
  std::filesystem::path socket_;
  FILE* pipe_ = nullptr;
  int pid_ = 0;
  bool ok_ = false;
};

// Polls `done` for up to `limit`.
bool eventually(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < end) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return done();
}

// The host's side: a watcher that accepts registrations, and calls into the item. A
// watcher may say whether a host that shows items is registered; by default it does not
// answer that question.
class Host {
public:
  // A private connection keeps the host a bus client apart from the item living in the same
  // process. The watcher name is requested without queueing, so a name still held by another Host
  // simply fails. Filter and name are set up before the dispatch thread starts, so no call arrives
  // unhandled.
  explicit Host(bool with_watcher, std::optional<bool> host_registered = std::nullopt)
      : host_registered_(host_registered) {
    connection_ = dbus_bus_get_private(DBUS_BUS_SESSION, nullptr);
    if (connection_ == nullptr) return;
    if (with_watcher) {
      dbus_bus_request_name(connection_, "org.kde.StatusNotifierWatcher", DBUS_NAME_FLAG_DO_NOT_QUEUE, nullptr);
      dbus_connection_add_filter(connection_, &Host::on_message, this, nullptr);
    }
    thread_ = std::thread([this] {
      // The 50 ms timeout bounds how long the destructor's join waits after running_ turns false;
      // the loop also ends if the connection is lost.
      while (running_ && dbus_connection_read_write_dispatch(connection_, 50)) {
      }
    });
  }
  // The thread is joined before the connection is closed because it is still dispatching on it;
  // closing drops the connection from the bus, which releases the watcher name, so a Host leaving
  // its scope looks to the item like a watcher going away.
  ~Host() {
    running_ = false;
    if (thread_.joinable()) thread_.join();
    if (connection_ != nullptr) {
      dbus_connection_close(connection_);
      dbus_connection_unref(connection_);
    }
  }
  // Copied under the lock because on_message writes it from the dispatch thread.
  std::string registered() {
    std::lock_guard lock(mutex_);
    return registered_;
  }
  DBusConnection* connection() const { return connection_; }

  // A panel that shows items starts beside the watcher.
  void host_starts() {
    {
      std::lock_guard lock(mutex_);
      host_registered_ = true;
    }
    DBusMessage* signal = dbus_message_new_signal("/StatusNotifierWatcher", "org.kde.StatusNotifierWatcher",
                                                  "StatusNotifierHostRegistered");
    dbus_connection_send(connection_, signal, nullptr);
    dbus_connection_flush(connection_);
    dbus_message_unref(signal);
  }

private:
  // Runs on the dispatch thread. Every Properties.Get is answered alike, whatever property it
  // names. A registration stores its first string argument, so the last one wins. Any other
  // message is passed on unhandled.
  static DBusHandlerResult on_message(DBusConnection* c, DBusMessage* m, void* data) {
    auto* self = static_cast<Host*>(data);
    if (dbus_message_is_method_call(m, "org.freedesktop.DBus.Properties", "Get")) return self->property(c, m);
    if (!dbus_message_is_method_call(m, "org.kde.StatusNotifierWatcher", "RegisterStatusNotifierItem")) {
      return DBUS_HANDLER_RESULT_NOT_YET_HANDLED;
    }
    const char* name = nullptr;
    // If the argument is not a string, name stays null and registered_ becomes empty.
    dbus_message_get_args(m, nullptr, DBUS_TYPE_STRING, &name, DBUS_TYPE_INVALID);
    {
      std::lock_guard lock(self->mutex_);
      self->registered_ = name != nullptr ? name : "";
    }
    // The empty method return completes the item's registration call as a success.
    DBusMessage* reply = dbus_message_new_method_return(m);
    dbus_connection_send(c, reply, nullptr);
    dbus_message_unref(reply);
    return DBUS_HANDLER_RESULT_HANDLED;
  }

  // With host_registered_ set, the reply is a variant holding that boolean; left unset, the reply
  // is an UnknownMethod error, as from a watcher that has no such property. The optional is copied
  // under the lock, and the reply is built after the lock is released.
  DBusHandlerResult property(DBusConnection* c, DBusMessage* m) {
    std::optional<bool> answer;
    {
      std::lock_guard lock(mutex_);
      answer = host_registered_;
    }
    DBusMessage* reply = nullptr;
    if (answer) {
      reply = dbus_message_new_method_return(m);
      DBusMessageIter args, variant;
      dbus_message_iter_init_append(reply, &args);
      dbus_message_iter_open_container(&args, DBUS_TYPE_VARIANT, "b", &variant);
      const dbus_bool_t value = *answer ? TRUE : FALSE;
      dbus_message_iter_append_basic(&variant, DBUS_TYPE_BOOLEAN, &value);
      dbus_message_iter_close_container(&args, &variant);
    } else {
      reply = dbus_message_new_error(m, DBUS_ERROR_UNKNOWN_METHOD, "no properties here");
    }
    dbus_connection_send(c, reply, nullptr);
    dbus_message_unref(reply);
    return DBUS_HANDLER_RESULT_HANDLED;
  }

  DBusConnection* connection_ = nullptr;
  std::atomic<bool> running_{true};
  std::thread thread_;
  // mutex_ guards registered_ and host_registered_, which the test thread and the dispatch thread
  // both touch.
  std::mutex mutex_;
  std::string registered_;
  std::optional<bool> host_registered_;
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
    // Read as an int32 without checking the variant's type.
    if (std::string_view(key) == "toggle-state") dbus_message_iter_get_basic(&value, &state);
    dbus_message_iter_next(&props);
  }
  if (match) {
    number = id;
    toggle = state;
    return true;
  }
  // Children are searched only when this node's label did not match.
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
    // Without dbus-daemon on the PATH, bus_ stays null and SetUp skips every test.
    if (std::system("command -v dbus-daemon >/dev/null 2>&1") == 0) bus_ = new PrivateBus();
  }
  static void TearDownTestSuite() {
    delete bus_;
    bus_ = nullptr;
  }
  void SetUp() override {
    // Skipping here also skips the test body.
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

  // Owned; created once per suite and deleted in TearDownTestSuite.
  static PrivateBus* bus_;
};

PrivateBus* SniTrayTest::bus_ = nullptr;

// The baseline every test starts from: an autumn clock with mist, and mist active.
MenuInputs inputs() {
  MenuInputs in;
  in.season = SeasonClock{Season::autumn, EffectKind::mist};
  in.active = EffectKind::mist;
  return in;
}

// The callback may run on the item's thread, so the recorded commands are guarded by a mutex.
TEST_F(SniTrayTest, AHostSeesTheMenuAndItsClicksBecomeCommands) {
  Host host(/*with_watcher=*/true);
  const Translator en = load_catalogues("en");
  MenuInputs in = inputs();
  TrayMenu menu(en, in);
  menu.refresh(in);
  std::mutex mutex;
  std::vector<std::string> commands;
  Result<std::unique_ptr<NativeTray>> created = create_native_tray(menu, "Nivora App", [&](std::string id) {
    std::lock_guard lock(mutex);
    commands.push_back(std::move(id));
  });
  ASSERT_TRUE(created.ok()) << created.error();
  // The item registers under its own bus name, which begins with this prefix.
  ASSERT_TRUE(eventually([&] { return host.registered().starts_with("org.kde.StatusNotifierItem-"); }));
  const std::string service = host.registered();

  // Pause is a check item, so before pausing its toggle-state is 0 and not -1.
  auto [pause, unchecked] = entry(host, service, "Pause");
  ASSERT_GT(pause, 0);
  EXPECT_EQ(unchecked, 0);
  EXPECT_GT(entry(host, service, "Call the Hedgehog").first, 0);

  // Event takes (id, kind, data variant, timestamp): here Pause's id, "clicked", an empty string
  // and time 0.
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
  // The new state reaches the host only through refresh and then sync; the layout read afterwards
  // shows toggle-state 1.
  menu.refresh(in);
  EXPECT_TRUE(created.value()->sync(menu).ok());
  EXPECT_EQ(entry(host, service, "Pause").second, 1);
}

// Started before the panel (Open at Login): no watcher yet, and the first registration fails.
// The item waits and registers as soon as a watcher appears, and again when one comes back.
TEST_F(SniTrayTest, TheItemRegistersWheneverAWatcherAppearsEvenAfterAFailedFirstTry) {
  // The capture starts before the tray exists, so it holds the line logged when no watcher is
  // found.
  log::Capture lines;
  const Translator en = load_catalogues("en");
  TrayMenu menu(en, inputs());
  Result<std::unique_ptr<NativeTray>> created = create_native_tray(menu, "Nivora App", [](std::string) {});
  ASSERT_TRUE(created.ok()) << created.error();
  EXPECT_TRUE(eventually([&] { return lines.contains("sem área de notificação (StatusNotifierWatcher)"); }));
  // Each Host lives for one pass only; its destruction frees the watcher name, and the next pass
  // takes it anew, so the item has to register on each of the two appearances.
  for (int appearance = 1; appearance <= 2; ++appearance) {
    Host late(/*with_watcher=*/true);
    EXPECT_TRUE(eventually([&] { return late.registered().starts_with("org.kde.StatusNotifierItem-"); }))
        << "appearance " << appearance;
  }
  EXPECT_TRUE(lines.contains("ícone registado na área de notificação"));
}

// Hosts pick the picture nearest to their icon size, so every common size (and its
// double on HiDPI screens) is drawn for itself; each is ARGB with alpha first.
TEST_F(SniTrayTest, TheIconComesDrawnAtEachPanelSizeWithAlphaFirst) {
  Host host(/*with_watcher=*/true);
  const Translator en = load_catalogues("en");
  TrayMenu menu(en, inputs());
  Result<std::unique_ptr<NativeTray>> created = create_native_tray(menu, "Nivora App", [](std::string) {});
  ASSERT_TRUE(created.ok()) << created.error();
  // Only whether the item registered matters here, not the prefix of its name.
  ASSERT_TRUE(eventually([&] { return !host.registered().empty(); }));
  DBusMessage* call = dbus_message_new_method_call(host.registered().c_str(), "/StatusNotifierItem",
                                                   "org.freedesktop.DBus.Properties", "Get");
  const char* interface = "org.kde.StatusNotifierItem";
  const char* property = "IconPixmap";
  dbus_message_append_args(call, DBUS_TYPE_STRING, &interface, DBUS_TYPE_STRING, &property, DBUS_TYPE_INVALID);
  DBusMessage* reply = dbus_connection_send_with_reply_and_block(host.connection(), call, 2000, nullptr);
  dbus_message_unref(call);
  ASSERT_NE(reply, nullptr);
  DBusMessageIter args, variant, array;
  // The reply is one variant that holds an array of (width, height, bytes) structs.
  dbus_message_iter_init(reply, &args);
  dbus_message_iter_recurse(&args, &variant);
  dbus_message_iter_recurse(&variant, &array);
  std::vector<int> sizes;
  while (dbus_message_iter_get_arg_type(&array) == DBUS_TYPE_STRUCT) {
    DBusMessageIter entry, bytes;
    dbus_message_iter_recurse(&array, &entry);
    std::int32_t width = 0, height = 0;
    dbus_message_iter_get_basic(&entry, &width);
    dbus_message_iter_next(&entry);
    dbus_message_iter_get_basic(&entry, &height);
    dbus_message_iter_next(&entry);
    dbus_message_iter_recurse(&entry, &bytes);
    const std::uint8_t* data = nullptr;
    int length = 0;
    dbus_message_iter_get_fixed_array(&bytes, &data, &length);
    EXPECT_EQ(width, height);
    // Four bytes per pixel: a 16-pixel icon carries 1024 bytes.
    ASSERT_EQ(length, width * height * 4) << width;
    // The corner is transparent; the badge's left edge at mid-height is opaque violet,
    // bluer than it is red.
    EXPECT_EQ(data[0], 0) << width;
    // Row height/2, column width/8: for width 16 that is row 8, column 2, at byte (8*16+2)*4 =
    // 520. Byte 0 there is alpha, byte 1 red and byte 3 blue.
    const std::uint8_t* edge = data + (static_cast<std::size_t>(height / 2) * width + width / 8) * 4;
    EXPECT_EQ(edge[0], 255) << width;
    EXPECT_GT(edge[3], edge[1]) << width;
    sizes.push_back(width);
    dbus_message_iter_next(&array);
  }
  dbus_message_unref(reply);
  // Exact sizes in ascending order: an extra, a missing or an unsorted picture all fail.
  EXPECT_EQ(sizes, (std::vector<int>{16, 22, 24, 32, 44, 48, 64}));
}

// With only an XEmbed tray on the desktop the icon docks there; a StatusNotifierItem host
// that appears takes over (the icon is not shown twice), and when it leaves the icon
// docks again.
TEST_F(SniTrayTest, TheXembedIconGivesWayToAStatusNotifierHostAndComesBackWhenItLeaves) {
  // The display is opened only to learn whether an X server is there; the manager and the item
  // open their own.
  Display* probe = XOpenDisplay(nullptr);
  if (probe == nullptr) GTEST_SKIP() << "no X server";
  XCloseDisplay(probe);
  // Windows the manager holds can vanish at any time, and the default Xlib handler would exit on
  // the errors that follow.
  XSetErrorHandler(&fakes::TestTrayManager::ignore_errors);
  fakes::TestTrayManager manager({});
  const Translator en = load_catalogues("en");
  TrayMenu menu(en, inputs());
  Result<std::unique_ptr<NativeTray>> created = create_native_tray(menu, "Nivora App", [](std::string) {});
  ASSERT_TRUE(created.ok()) << created.error();
  // The program's loop runs GLib's main context, where the XEmbed icon lives.
  const auto pumped = [&](const std::function<bool()>& done) {
    return eventually([&] {
      while (g_main_context_iteration(nullptr, FALSE)) {
      }
      manager.serve();
      return done();
    });
  };
  ASSERT_TRUE(pumped([&] { return manager.embedded != None; })) << "not docked without a host";
  {
    Host host(/*with_watcher=*/true);
    EXPECT_TRUE(pumped([&] { return !host.registered().empty() && manager.embedded == None; }))
        << "still docked with a host";
  }
  EXPECT_TRUE(pumped([&] { return manager.embedded != None; })) << "not docked again after the host left";
  // One dock request when the tray starts and one after the host left; none while the host was
  // there.
  EXPECT_EQ(manager.dock_requests, 2);

  // A watcher whose panel shows no items takes the registration but shows nothing: the
  // icon stays docked until a host starts.
  log::Capture lines;
  // This watcher answers the host property with false.
  Host watcher_only(/*with_watcher=*/true, /*host_registered=*/false);
  ASSERT_TRUE(pumped([&] { return !watcher_only.registered().empty(); }));
  EXPECT_TRUE(pumped([&] { return lines.contains("não tem quem mostre ícones"); }));
  EXPECT_NE(manager.embedded, None) << "withdrawn for a watcher without a host";
  // Sets the property to true and emits the signal the item is expected to follow.
  watcher_only.host_starts();
  EXPECT_TRUE(pumped([&] { return manager.embedded == None; })) << "still docked after a host started";
}

// A call as any program of the session can make it: a method, its arguments, and what
// the item must answer (a D-Bus error name, or "" for a normal reply).
struct HostileCall {
  // Label printed when the expectation fails.
  const char* what;
  const char* path;
  const char* interface;
  const char* method;
  // May be empty; the call then carries no arguments.
  std::function<void(DBusMessageIter*)> args;
  // An empty string means a normal reply is expected.
  const char* answer;
};

// Appended as int32 values in the order given.
void ints(DBusMessageIter* iter, std::initializer_list<std::int32_t> values) {
  for (std::int32_t v : values) dbus_message_iter_append_basic(iter, DBUS_TYPE_INT32, &v);
}
void text(DBusMessageIter* iter, const std::string& value) {
  const char* s = value.c_str();
  dbus_message_iter_append_basic(iter, DBUS_TYPE_STRING, &s);
}
// Appends count consecutive ids starting at first, e.g. (3, 0) gives [0, 1, 2], as one fixed
// array.
void id_array(DBusMessageIter* iter, std::size_t count, std::int32_t first) {
  std::vector<std::int32_t> ids(count);
  for (std::size_t i = 0; i < count; ++i) ids[i] = first + static_cast<std::int32_t>(i);
  DBusMessageIter array;
  dbus_message_iter_open_container(iter, DBUS_TYPE_ARRAY, "i", &array);
  const std::int32_t* data = ids.data();
  dbus_message_iter_append_fixed_array(&array, DBUS_TYPE_INT32, &data, static_cast<int>(ids.size()));
  dbus_message_iter_close_container(iter, &array);
}
// The empty property-name list that GetLayout and GetGroupProperties take.
void no_names(DBusMessageIter* iter) {
  DBusMessageIter array;
  dbus_message_iter_open_container(iter, DBUS_TYPE_ARRAY, "s", &array);
  dbus_message_iter_close_container(iter, &array);
}
// Builds Event's arguments (int32 id, string kind, variant holding an empty string, uint32 time
// 0).
void event(DBusMessageIter* iter, std::int32_t id, const std::string& kind) {
  ints(iter, {id});
  text(iter, kind);
  DBusMessageIter data;
  dbus_message_iter_open_container(iter, DBUS_TYPE_VARIANT, "s", &data);
  text(&data, "");
  dbus_message_iter_close_container(iter, &data);
  const std::uint32_t time = 0;
  dbus_message_iter_append_basic(iter, DBUS_TYPE_UINT32, &time);
}

// Sends one call and returns the error name, or "" for a normal reply.
std::string answer_to(Host& host, const std::string& service, const HostileCall& c) {
  DBusMessage* call = dbus_message_new_method_call(service.c_str(), c.path, c.interface, c.method);
  DBusMessageIter iter;
  dbus_message_iter_init_append(call, &iter);
  if (c.args) c.args(&iter);
  DBusError error;
  dbus_error_init(&error);
  DBusMessage* reply = dbus_connection_send_with_reply_and_block(host.connection(), call, 5000, &error);
  dbus_message_unref(call);
  std::string name;
  if (reply == nullptr) {
    name = dbus_error_is_set(&error) ? error.name : "no reply";
    dbus_error_free(&error);
  } else {
    dbus_message_unref(reply);
  }
  return name;
}

TEST_F(SniTrayTest, MalformedHugeOrUnknownCallsGetAnErrorAndTheItemKeepsServing) {
  Host host(/*with_watcher=*/true);
  const Translator en = load_catalogues("en");
  TrayMenu menu(en, inputs());
  std::atomic<int> commands{0};
  Result<std::unique_ptr<NativeTray>> created = create_native_tray(menu, "Nivora App", [&](std::string) { ++commands; });
  ASSERT_TRUE(created.ok()) << created.error();
  ASSERT_TRUE(eventually([&] { return !host.registered().empty(); }));
  const std::string service = host.registered();
  static constexpr const char* MENU = "com.canonical.dbusmenu";
  static constexpr const char* PROPS = "org.freedesktop.DBus.Properties";
  // 1 MiB of 'x'; only its first 500000 characters are sent.
  const std::string long_text(1 << 20, 'x');
  const HostileCall calls[] = {
      {"layout of the whole menu", "/MenuBar", MENU, "GetLayout", [](auto* i) { ints(i, {0, -1}); no_names(i); }, ""},
      {"layout with wrong types", "/MenuBar", MENU, "GetLayout", [](auto* i) { text(i, "0"); }, DBUS_ERROR_INVALID_ARGS},
      {"layout of a huge id", "/MenuBar", MENU, "GetLayout", [](auto* i) { ints(i, {0x7fffffff, -1}); no_names(i); },
       DBUS_ERROR_INVALID_ARGS},
      {"layout of a negative id", "/MenuBar", MENU, "GetLayout", [](auto* i) { ints(i, {-5, 1}); no_names(i); },
       DBUS_ERROR_INVALID_ARGS},
      {"group properties of unknown ids", "/MenuBar", MENU, "GetGroupProperties",
       [](auto* i) { id_array(i, 100, 100000); no_names(i); }, ""},
      {"group properties of a million ids", "/MenuBar", MENU, "GetGroupProperties",
       [](auto* i) { id_array(i, 1000000, 0); no_names(i); }, DBUS_ERROR_LIMITS_EXCEEDED},
      {"group properties of a thousand ids", "/MenuBar", MENU, "GetGroupProperties",
       [](auto* i) { id_array(i, 1000, 0); no_names(i); }, DBUS_ERROR_LIMITS_EXCEEDED},
      {"group properties without names", "/MenuBar", MENU, "GetGroupProperties", [](auto* i) { id_array(i, 3, 0); },
       DBUS_ERROR_INVALID_ARGS},
      {"event on an unknown id", "/MenuBar", MENU, "Event", [](auto* i) { event(i, 0x7fffffff, "clicked"); },
       DBUS_ERROR_INVALID_ARGS},
      {"event with wrong types", "/MenuBar", MENU, "Event", [](auto* i) { text(i, "1"); text(i, "clicked"); },
       DBUS_ERROR_INVALID_ARGS},
      {"event with a long type", "/MenuBar", MENU, "Event", [&](auto* i) { event(i, 1, long_text.substr(0, 500000)); }, ""},
      {"about to show with no id", "/MenuBar", MENU, "AboutToShow", nullptr, DBUS_ERROR_INVALID_ARGS},
      {"about to show a group of a thousand", "/MenuBar", MENU, "AboutToShowGroup", [](auto* i) { id_array(i, 1000, 0); },
       DBUS_ERROR_LIMITS_EXCEEDED},
      {"unknown menu property", "/MenuBar", PROPS, "Get", [](auto* i) { text(i, MENU); text(i, "Bogus"); },
       DBUS_ERROR_UNKNOWN_PROPERTY},
      {"unknown item property", "/StatusNotifierItem", PROPS, "Get",
       [](auto* i) { text(i, "org.kde.StatusNotifierItem"); text(i, "Bogus"); }, DBUS_ERROR_UNKNOWN_PROPERTY},
      {"property get without arguments", "/StatusNotifierItem", PROPS, "Get", nullptr, DBUS_ERROR_INVALID_ARGS},
      {"all item properties", "/StatusNotifierItem", PROPS, "GetAll", [](auto* i) { text(i, ""); }, ""},
      {"unknown method", "/MenuBar", MENU, "Explode", nullptr, DBUS_ERROR_UNKNOWN_METHOD},
  };
  // All calls go in order on one connection, so a call that left the item unresponsive would show
  // up as "no reply" on every row after it.
  for (const HostileCall& c : calls) EXPECT_EQ(answer_to(host, service, c), c.answer) << c.what;
  // This also covers the accepted Event, whose kind is not "clicked".
  EXPECT_EQ(commands.load(), 0) << "none of these picked an item";
  // Still serving after all of them.
  EXPECT_GT(entry(host, service, "Pause").first, 0);
}

// Floods: thousands of AboutToShow calls and of clicks, sent without waiting. The item
// answers them all, the flood of clicks reaches the application as a handful of commands.
TEST_F(SniTrayTest, FloodsOfCallsAreAnsweredAndClicksAreCoalesced) {
  Host host(/*with_watcher=*/true);
  const Translator en = load_catalogues("en");
  TrayMenu menu(en, inputs());
  std::atomic<int> commands{0};
  Result<std::unique_ptr<NativeTray>> created = create_native_tray(menu, "Nivora App", [&](std::string) { ++commands; });
  ASSERT_TRUE(created.ok()) << created.error();
  ASSERT_TRUE(eventually([&] { return !host.registered().empty(); }));
  const std::string service = host.registered();
  const std::int32_t pause = entry(host, service, "Pause").first;
  ASSERT_GT(pause, 0);
  // Even iterations send a click on Pause and odd ones AboutToShow(0): 5000 of each.
  constexpr int FLOOD = 10000;
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < FLOOD; ++i) {
    DBusMessage* call = dbus_message_new_method_call(service.c_str(), "/MenuBar", "com.canonical.dbusmenu",
                                                     i % 2 ? "AboutToShow" : "Event");
    DBusMessageIter iter;
    dbus_message_iter_init_append(call, &iter);
    if (i % 2) {
      ints(&iter, {0});
    } else {
      event(&iter, pause, "clicked");
    }
    // With no reply wanted, the item sends nothing back and the loop never waits.
    dbus_message_set_no_reply(call, TRUE);
    dbus_connection_send(host.connection(), call, nullptr);
    dbus_message_unref(call);
  }
  dbus_connection_flush(host.connection());
  // Messages from one connection reach the item in order, so this GetLayout is answered only after
  // the whole flood has been handled.
  EXPECT_GT(entry(host, service, "Pause").first, 0) << "answers after the flood";
  const auto elapsed = std::chrono::steady_clock::now() - start;
  std::printf("flood of %d calls answered after %.2f s, %d commands posted\n", FLOOD,
              std::chrono::duration<double>(elapsed).count(), commands.load());
  // At least one click gets through.
  EXPECT_GE(commands.load(), 1);
  // A burst, then one per refill interval while the flood lasts.
  EXPECT_LE(commands.load(), sni::COMMAND_BURST + 1 + elapsed / sni::COMMAND_REFILL);
}

// The session bus goes away and comes back: the loss is logged and the item is back.
TEST_F(SniTrayTest, ALostBusIsLoggedAndTheItemComesBackWithTheBus) {
  log::Capture lines;
  const Translator en = load_catalogues("en");
  TrayMenu menu(en, inputs());
  Result<std::unique_ptr<NativeTray>> created = create_native_tray(menu, "Nivora App", [](std::string) {});
  ASSERT_TRUE(created.ok()) << created.error();
  // Kills the daemon under the live tray, so the item's connection drops.
  bus_->stop();
  EXPECT_TRUE(eventually([&] { return lines.contains("ligação ao barramento de sessão perdida"); }));
  // Same address as before; the Host is created only after the restart, on the new bus.
  ASSERT_TRUE(bus_->start());
  Host host(/*with_watcher=*/true);
  // More time than the 10 s default for the item to reconnect and register again.
  EXPECT_TRUE(eventually([&] { return host.registered().starts_with("org.kde.StatusNotifierItem-"); },
                         std::chrono::seconds(40)));
  EXPECT_TRUE(lines.contains("ligação ao barramento de sessão restabelecida"));
}

TEST(CommandGate, ClicksAreCoalescedAndRateLimited) {
  using namespace std::chrono_literals;
  // A fixed point instead of the clock, so every step has an exact time.
  const auto t0 = std::chrono::steady_clock::time_point{} + 1h;
  struct Step {
    std::chrono::milliseconds at;
    const char* command;
    bool admitted;
  };
  // The rows assume a click repeated 50 ms after the same command is dropped, that the burst has
  // refilled by 300 ms, and that the eight admissions from 300 to 307 ms spend it.
  const Step steps[] = {
      {0ms, "pause", true},
      {50ms, "pause", false},  // the same click reported twice
      {60ms, "effect:tide", true},
      {300ms, "pause", true},  // a second, deliberate toggle; the burst is full again
      {301ms, "a", true},      {302ms, "b", true}, {303ms, "c", true}, {304ms, "d", true},
      {305ms, "e", true},      {306ms, "f", true}, {307ms, "g", true},
      {308ms, "h", false},                       // the burst is spent
      {308ms + sni::COMMAND_REFILL, "i", true},  // one more per refill interval
  };
  sni::CommandGate gate;
  for (const Step& s : steps) EXPECT_EQ(gate.admit(s.command, t0 + s.at), s.admitted) << s.command << " at " << s.at.count();
  // Counts the two refusals, the duplicate at 50 ms and "h", and resets the count, so the second
  // call gives 0.
  EXPECT_EQ(gate.take_dropped(), 2);
  EXPECT_EQ(gate.take_dropped(), 0);
}

TEST(MenuSnapshot, EntriesAreNumberedInTreeOrderWithAccessKeysEscaped) {
  // The underscore in the label tests how access-key markers are escaped.
  Catalogue chosen = parse_catalogue("menu-quit = Quit_Now\n");
  const Translator tr("xx", chosen, parse_catalogue(""));
  TrayMenu menu(tr, inputs());
  const sni::MenuSnapshot s = sni::snapshot_of(menu);
  // Entry 0 is the root; its children are the top-level items, the last being quit.
  ASSERT_EQ(s.entries[0].children.size(), menu.items().size());
  const sni::MenuEntry& quit = s.entries[static_cast<std::size_t>(s.entries[0].children.back())];
  EXPECT_EQ(quit.command, "quit");
  // A single underscore marks an access key in dbusmenu labels, so a literal one is doubled.
  EXPECT_EQ(quit.label, "Quit__Now");
  EXPECT_EQ(s.command_of(0), nullptr) << "the root is no command";
  // Id 0 and the first id past the end both map to no command.
  EXPECT_EQ(s.command_of(static_cast<std::int32_t>(s.entries.size())), nullptr);
  EXPECT_EQ(*s.command_of(quit.number), "quit");
  // Choices of a group are radio items for the host; switches keep their check mark.
  for (const sni::MenuEntry& e : s.entries) {
    if (e.command.starts_with("effect:") || e.command.starts_with("intensity:") || e.command.starts_with("set:corners:") ||
        e.command.starts_with("set:snow_speed:")) {
      EXPECT_TRUE(e.radio) << e.command;
    }
    if (e.command == "pause" || e.command == "set:icicles") {
      EXPECT_FALSE(e.radio) << e.command;
    }
  }
}

}  // namespace
}  // namespace nivora::tray
