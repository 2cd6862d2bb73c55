// The session lock against stand-ins on a private bus: a logind that leaves questions
// unanswered, one whose asker is flooded by another client, and a desktop's screen
// saver.
#include <gtest/gtest.h>

#include "session_lock.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "nivora/log.h"

extern char** environ;

namespace nivora::platform::x11 {
namespace {

using namespace std::chrono_literals;

// Generous: a loaded machine still answers well within it; the watcher's own deadline
// is a few seconds.
constexpr auto PATIENCE = 60s;
constexpr auto POLL_INTERVAL = 20ms;
// Far more than a socket and a bus connection's queues hold.
constexpr long FLOOD_BYTES = 32L << 20;

// Another program for the length of one test, whose output the test reads by lines.
class Child {
public:
  Child(std::string program, std::vector<std::string> args) {
    std::vector<char*> argv{program.data()};
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    int out[2];
    if (pipe2(out, O_CLOEXEC) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    if (posix_spawnp(&pid_, program.c_str(), &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    out_ = out[0];
    fcntl(out_, F_SETFL, O_NONBLOCK);
  }
  ~Child() {
    stop();
    if (out_ >= 0) close(out_);
  }
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  bool running() const { return pid_ > 0; }
  void signal(int number) const { kill(pid_, number); }
  void stop() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }
  // How many of the lines printed so far begin with `start`.
  long printed(const std::string& start) {
    char chunk[4096];
    ssize_t got = 0;
    while ((got = read(out_, chunk, sizeof chunk)) > 0) output_.append(chunk, static_cast<std::size_t>(got));
    long count = 0;
    for (std::size_t line = 0, end = 0; (end = output_.find('\n', line)) != std::string::npos; line = end + 1) {
      if (output_.compare(line, start.size(), start) == 0) ++count;
    }
    return count;
  }
  bool printed_within(const std::string& start, std::chrono::seconds patience) {
    const auto until = std::chrono::steady_clock::now() + patience;
    while (printed(start) == 0) {
      if (std::chrono::steady_clock::now() > until) return false;
      std::this_thread::sleep_for(POLL_INTERVAL);
    }
    return true;
  }

private:
  pid_t pid_ = -1;
  int out_ = -1;
  std::string output_;
};

long lines_with(const log::Capture& capture, const std::string& text) {
  const auto lines = capture.lines();
  return std::count_if(lines.begin(), lines.end(),
                       [&](const std::string& line) { return line.find(text) != std::string::npos; });
}

class SessionLockTest : public ::testing::Test {
protected:
  void SetUp() override {
    const char* previous = std::getenv("DBUS_SYSTEM_BUS_ADDRESS");
    if (previous != nullptr) saved_address_ = previous;
    const char* previous_session = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    if (previous_session != nullptr) saved_session_address_ = previous_session;
    dir_ = std::filesystem::temp_directory_path() / ("nivora-lock-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir_);
    const std::string address = "unix:path=" + (dir_ / "system_bus").string();
    bus_ = std::make_unique<Child>(
        "dbus-daemon", std::vector<std::string>{"--session", "--nofork", "--nopidfile", "--address=" + address,
                                                "--print-address=1"});
    // The daemon prints its address once it listens.
    if (!bus_->running() || !bus_->printed_within(address, 10s)) GTEST_SKIP() << "no dbus-daemon to run";
    // One bus plays both: the system bus of logind and the session bus of the desktop.
    setenv("DBUS_SYSTEM_BUS_ADDRESS", address.c_str(), 1);
    setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 1);
  }
  void TearDown() override {
    lock_.reset();
    logind_.reset();
    bus_.reset();
    if (saved_address_) {
      setenv("DBUS_SYSTEM_BUS_ADDRESS", saved_address_->c_str(), 1);
    } else {
      unsetenv("DBUS_SYSTEM_BUS_ADDRESS");
    }
    if (saved_session_address_) {
      setenv("DBUS_SESSION_BUS_ADDRESS", saved_session_address_->c_str(), 1);
    } else {
      unsetenv("DBUS_SESSION_BUS_ADDRESS");
    }
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }

  Child& start_logind(std::vector<std::string> args = {}) {
    logind_ = std::make_unique<Child>(FAKE_LOGIND, std::move(args));
    EXPECT_TRUE(logind_->printed_within("ready", 10s)) << "the stand-in logind did not take its name";
    return *logind_;
  }

  // Polls the watcher as the frame loop does, running GLib's default context between
  // polls (the loop's wait does), until `done` holds; false after PATIENCE.
  template <typename Done>
  bool poll_until(Done done) {
    const auto until = std::chrono::steady_clock::now() + PATIENCE;
    while (std::chrono::steady_clock::now() < until) {
      while (g_main_context_iteration(nullptr, FALSE)) {
      }
      lock_->locked();
      if (done()) return true;
      std::this_thread::sleep_for(POLL_INTERVAL);
    }
    return false;
  }
  bool noticed(bool locked) {
    return poll_until([&] { return lock_->answered() && lock_->locked() == locked; });
  }

  std::filesystem::path dir_;
  std::optional<std::string> saved_address_;
  std::optional<std::string> saved_session_address_;
  std::unique_ptr<Child> bus_;
  std::unique_ptr<Child> logind_;
  std::unique_ptr<SessionLock> lock_ = std::make_unique<SessionLock>();
};

TEST_F(SessionLockTest, QuestionsLeftUnansweredAreAskedAgainAndTheLockStillFollowsLogind) {
  log::Capture capture(log::Filter::parse("info"));
  Child& logind = start_logind();
  // The very first question is lost.
  logind.signal(SIGUSR2);
  EXPECT_TRUE(noticed(false)) << "no answer after the first question was lost";
  EXPECT_EQ(logind.printed("unanswered"), 1);

  // A lost question while the session locks.
  logind.signal(SIGUSR2);
  logind.signal(SIGUSR1);
  EXPECT_TRUE(noticed(true)) << "the lock was missed after a lost question";
  EXPECT_EQ(logind.printed("unanswered"), 2);
  logind.signal(SIGUSR1);
  EXPECT_TRUE(noticed(false)) << "the unlock was missed";

  EXPECT_EQ(lines_with(capture, "sessão bloqueada"), 1);
  EXPECT_EQ(lines_with(capture, "sessão desbloqueada"), 1);
  EXPECT_EQ(lines_with(capture, "logind não respondeu"), 1) << "a stall that repeats is logged once";
}

TEST_F(SessionLockTest, UnicastSignalsFloodingTheConnectionNeitherHideTheLockNorPileUp) {
  Child& logind = start_logind({"flood", std::to_string(FLOOD_BYTES)});
  // The first question sets the flood off.
  EXPECT_TRUE(noticed(false));
  logind.signal(SIGUSR1);
  EXPECT_TRUE(noticed(true)) << "the lock was missed under the flood";
  logind.signal(SIGUSR1);
  EXPECT_TRUE(noticed(false)) << "the unlock was missed under the flood";
  // Every flooded byte was read (and dropped): nothing waits in front of the next answer.
  EXPECT_TRUE(poll_until([&] { return logind.printed("drained") == 1; })) << "the flood still queues for the watcher";
}

TEST_F(SessionLockTest, TheDesktopsScreenSaverIsAskedOnTheSessionBus) {
  log::Capture capture(log::Filter::parse("info"));
  lock_ = std::make_unique<SessionLock>(SCREEN_SAVER_ACTIVE);
  Child& saver = start_logind({"screensaver"});
  EXPECT_TRUE(noticed(false));
  saver.signal(SIGUSR1);
  EXPECT_TRUE(noticed(true)) << "the screen saver's activation was missed";
  saver.signal(SIGUSR1);
  EXPECT_TRUE(noticed(false)) << "its end was missed";
  EXPECT_EQ(lines_with(capture, "ecrã bloqueado ou apagado (org.freedesktop.ScreenSaver)"), 1);
  EXPECT_EQ(lines_with(capture, "ecrã desbloqueado (org.freedesktop.ScreenSaver)"), 1);
}

TEST_F(SessionLockTest, ADesktopWithoutTheServiceReadsAsUnlocked) {
  lock_ = std::make_unique<SessionLock>(SCREEN_SAVER_ACTIVE);
  // Only logind is on the bus; the screen saver's name has no owner.
  start_logind();
  const auto until = std::chrono::steady_clock::now() + 2s;
  while (std::chrono::steady_clock::now() < until) {
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
    EXPECT_FALSE(lock_->locked());
    std::this_thread::sleep_for(POLL_INTERVAL);
  }
  EXPECT_FALSE(lock_->answered());
}

}  // namespace
}  // namespace nivora::platform::x11
