// The start of the process: logging, updates, the single-instance rule, the loop.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include "app_fixture.h"
#include "nivora/app/start_sequence.h"
#include "nivora/update/staging.h"

namespace nivora::app::testing {
namespace {

using std::chrono::milliseconds;

std::string read_text(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

TEST(StartSequence, UpdatedFlagMustBeAnExactArgument) {
  struct Case {
    std::vector<std::string> args;
    bool updated;
  };
  const Case cases[] = {
      {{"Nivora App.exe"}, false},
      {{"Nivora App.exe", "--updated"}, true},
      {{"Nivora App.exe", "x", "--updated", "y"}, true},
      {{"Nivora App.exe", "--updated=1"}, false},
      {{"Nivora App.exe", "--UPDATED"}, false},
      {{"Nivora App.exe", " --updated"}, false},
  };
  for (const Case& c : cases) EXPECT_EQ(has_updated_flag(c.args), c.updated) << c.args.back();
}

TEST(StartSequence, LogGoesToTheTerminalOrElseToTheDataFolder) {
  const std::filesystem::path data = "/data/Nivora App";
  EXPECT_FALSE(plan_log_destination(true, data).file) << "a terminal wins";
  EXPECT_FALSE(plan_log_destination(false, std::nullopt).file) << "no data folder: standard error";
  EXPECT_EQ(plan_log_destination(false, data).file, data / "nivora.log");
}

TEST(StartSequence, LogFileIsCreatedWithItsFolderAndAppendedTo) {
  TemporaryFolder folder;
  const LogPlan plan{folder.path() / "a" / "b" / "nivora.log"};
  {
    LogOpening opened = open_log_destination(plan, log::ColourChoice::never);
    ASSERT_NE(opened.destination.stream(), stderr);
    EXPECT_FALSE(opened.file_failure);
    std::fputs("first run\n", opened.destination.stream());
  }
  { LogOpening again = open_log_destination(plan, log::ColourChoice::never); }
  EXPECT_EQ(read_text(*plan.file), "first run\n") << "opening alone empties nothing";

  // A file where the folder should be: standard error instead, and why.
  write_text(folder.path() / "blocked", "x");
  const LogOpening fallback =
      open_log_destination(LogPlan{folder.path() / "blocked" / "nivora.log"}, log::ColourChoice::never);
  EXPECT_EQ(fallback.destination.stream(), stderr);
  ASSERT_TRUE(fallback.file_failure);
  EXPECT_NE(fallback.file_failure->message.find("blocked"), std::string::npos) << fallback.file_failure->message;
}

class NoWaker final : public Waker {
public:
  void wake() override {}
};

// A window system that asks the program to end at its first pump, or whose first wait fails.
class ScriptedLoop final : public EventLoop {
public:
  ScriptedLoop(std::vector<std::string>* calls, std::optional<Error> failure)
      : EventLoop(std::make_shared<NoWaker>()), calls_(calls), failure_(std::move(failure)) {}
  Result<std::unique_ptr<HotkeyRegistration>> register_menu_hotkey(std::function<void()>) override {
    return fail("sem atalhos", ErrorCode::unsupported);
  }

protected:
  Pumped pump() override {
    calls_->push_back("run");
    return failure_ ? Pumped::running : Pumped::quit;
  }
  Status wait(const std::optional<Instant>&) override { return *failure_; }

private:
  std::vector<std::string>* calls_;
  std::optional<Error> failure_;
};

class RecordingHandler final : public EventHandler {
public:
  explicit RecordingHandler(std::vector<std::string>* calls) : calls_(calls) {}
  ~RecordingHandler() override { calls_->push_back("application destroyed"); }
  void resumed(LoopControl&) override {}
  void window_event(const WindowEvent&, LoopControl&) override {}
  void user_event(UserEvent, LoopControl&) override {}
  void about_to_wait(LoopControl&) override {}

private:
  std::vector<std::string>* calls_;
};

class FakeHost final : public ProcessHost {
public:
  bool stderr_is_terminal() override { return terminal; }
  std::optional<std::filesystem::path> data_folder() override { return data; }
  void install_logger(log::Filter filter, log::Destination destination) override {
    calls.push_back("logger");
    logged_to_file = destination.stream() != stderr;
    if (real_logger) log::install(std::move(filter), std::move(destination));
  }
  update::StartOutcome run_start_updates() override {
    calls.push_back("updates");
    return updates ? updates() : update::StartOutcome::start_normally;
  }
  Status try_single_instance() override {
    calls.push_back("instance");
    if (++attempts >= succeed_on_attempt) return Done{};
    if (lock_failure) return *lock_failure;
    return fail("held", ErrorCode::busy);
  }
  void notify_running_instance() override { calls.push_back("notify running instance"); }
  Clock& clock() override { return fake_clock; }
  Result<std::unique_ptr<EventLoop>> create_event_loop() override {
    calls.push_back("loop");
    if (loop_error) return *loop_error;
    return std::unique_ptr<EventLoop>(std::make_unique<ScriptedLoop>(&calls, loop_failure));
  }
  void print(std::string_view text) override { printed += text; }
  std::unique_ptr<EventHandler> create_application(std::shared_ptr<EventProxy> proxy) override {
    calls.push_back(proxy ? "application" : "application without proxy");
    return std::make_unique<RecordingHandler>(&calls);
  }

  bool terminal = true;
  std::optional<std::filesystem::path> data;
  std::function<update::StartOutcome()> updates;
  int succeed_on_attempt = 1;
  int attempts = 0;
  std::optional<Error> lock_failure;  // the lock cannot be made, rather than held elsewhere
  std::optional<Error> loop_error;
  std::optional<Error> loop_failure;
  FakeClock fake_clock;
  bool logged_to_file = false;
  bool real_logger = false;  // install the records' destination for real
  std::vector<std::string> calls;
  std::string printed;
};

// Both starts write the same nivora.log: the one that runs must keep its lines.
TEST(StartSequenceLog, ASecondStartAppendsAndTheRunningOneStartsAfresh) {
  TemporaryFolder folder;
  const std::filesystem::path log_file = folder.path() / "nivora.log";
  write_text(log_file, "[earlier] the running instance's line\n");
  {
    FakeHost second;
    second.terminal = false;
    second.data = folder.path();
    second.real_logger = true;
    second.succeed_on_attempt = 2;  // the lock is held elsewhere
    EXPECT_EQ(run_program(second, std::vector<std::string>{"Nivora App.exe"}), 0);
    log::uninstall();
  }
  const std::string after_second = read_text(log_file);
  EXPECT_TRUE(after_second.starts_with("[earlier] the running instance's line\n")) << after_second;
  EXPECT_NE(after_second.find(ALREADY_RUNNING_LINE), std::string::npos) << after_second;

  FakeHost first;
  first.terminal = false;
  first.data = folder.path();
  first.real_logger = true;
  EXPECT_EQ(run_program(first, std::vector<std::string>{"Nivora App.exe"}), 0);
  log::uninstall();
  const std::string fresh = read_text(log_file);
  EXPECT_EQ(fresh.find("[earlier]"), std::string::npos) << "a new running instance starts a fresh log";
  EXPECT_NE(fresh.find(PRODUCT_LINE), std::string::npos) << fresh;
}

class RunProgram : public ::testing::Test {
protected:
  int run(std::vector<std::string> args = {"Nivora App.exe"}) { return run_program(host, args); }
  log::Capture capture{log::Filter::parse("trace")};
  FakeHost host;
};

TEST_F(RunProgram, StartsInOrderAndEndsWithTheApplicationDestroyed) {
  EXPECT_EQ(run(), 0);
  EXPECT_EQ(host.calls, (std::vector<std::string>{"logger", "updates", "instance", "loop", "application", "run",
                                                  "application destroyed"}));
  EXPECT_TRUE(capture.contains("INFO nivora_app: Nivora App 0.1.0"));
}

TEST_F(RunProgram, HelpAndVersionPrintAndLeaveBeforeTouchingAnything) {
  struct Case {
    std::vector<std::string> args;
    const char* printed_start;
    bool help;
  };
  const Case cases[] = {
      {{"Nivora App.exe", "--version"}, "Nivora App 0.1.0\n", false},
      {{"Nivora App.exe", "--help"}, "Nivora App 0.1.0\n", true},
      {{"Nivora App.exe", "--version", "--help"}, "Nivora App 0.1.0\n", true},
      {{"Nivora App.exe", "--updated", "--version"}, "Nivora App 0.1.0\n", false},
  };
  for (const Case& c : cases) {
    host = FakeHost{};
    host.succeed_on_attempt = 1000;  // a running instance must not matter
    EXPECT_EQ(run(c.args), 0);
    EXPECT_TRUE(host.printed.starts_with(c.printed_start)) << host.printed;
    EXPECT_EQ(host.printed.find("--version") != std::string::npos, c.help) << c.args.back();
    EXPECT_TRUE(host.calls.empty()) << "no logger, updates, lock or loop for " << c.args.back();
  }
  EXPECT_TRUE(capture.lines().empty());

  for (const std::string near : {"--Help", "-h", "--version=1", "help"}) {
    host = FakeHost{};
    EXPECT_EQ(run({"Nivora App.exe", near}), 0);
    EXPECT_TRUE(host.printed.empty()) << near << " starts the program like any unknown argument";
    EXPECT_EQ(std::count(host.calls.begin(), host.calls.end(), "run"), 1) << near;
  }
}

TEST_F(RunProgram, SecondInstanceLeavesAfterOneAttemptWithoutAWindow) {
  host.succeed_on_attempt = 1000;
  EXPECT_EQ(run(), 0);
  EXPECT_EQ(host.attempts, 1);
  EXPECT_TRUE(host.fake_clock.sleeps.empty());
  EXPECT_TRUE(capture.contains(std::string("INFO nivora_app: ") + ALREADY_RUNNING_LINE));
  EXPECT_FALSE(capture.contains("Nivora App 0.1.0"));
  EXPECT_EQ(std::count(host.calls.begin(), host.calls.end(), "loop"), 0);
  EXPECT_EQ(host.calls.back(), "notify running instance") << "the running one opens its menu";
}

TEST_F(RunProgram, AfterAnUpdateItWaitsForThePreviousInstance) {
  struct Case {
    int free_after;
    int attempts;
    bool started;
  };
  // Attempt 16 succeeds after 15 failed ones, about 3 s; 50 attempts are the limit.
  for (const Case& c : {Case{16, 16, true}, Case{50, 50, true}, Case{51, 50, false}}) {
    host = FakeHost{};
    host.succeed_on_attempt = c.free_after;
    EXPECT_EQ(run({"Nivora App.exe", "--updated"}), 0);
    EXPECT_EQ(host.attempts, c.attempts);
    EXPECT_EQ(host.fake_clock.sleeps.size(), static_cast<std::size_t>(c.started ? c.attempts - 1 : c.attempts));
    for (Duration d : host.fake_clock.sleeps) EXPECT_EQ(d, milliseconds(200));
    EXPECT_EQ(std::count(host.calls.begin(), host.calls.end(), "run"), c.started ? 1 : 0) << c.free_after;
    EXPECT_EQ(std::count(host.calls.begin(), host.calls.end(), "notify running instance"), 0)
        << "the previous version is leaving, not asked for its menu";
  }
}

TEST_F(RunProgram, ALockThatCannotBeMadeIsNamedAndTheProgramStillStarts) {
  host.succeed_on_attempt = 1000;
  host.lock_failure = fail("/run/user/1000/nivora-app.lock: Read-only file system", ErrorCode::io);
  EXPECT_EQ(run(), 0);
  EXPECT_TRUE(capture.contains("WARN nivora_app: sem proteção contra uma segunda instância: "
                               "/run/user/1000/nivora-app.lock: Read-only file system"));
  EXPECT_FALSE(capture.contains("já está a correr"));
  EXPECT_EQ(std::count(host.calls.begin(), host.calls.end(), "run"), 1);
}

#ifndef _WIN32
// Whatever sits at the log's name, the start goes on with standard error and says why;
// nothing is followed to another file and nothing blocks.
TEST_F(RunProgram, ALogPathThatIsNoRegularFileFallsBackToStandardError) {
  struct Case {
    const char* name;
    std::function<void(const std::filesystem::path& log, const std::filesystem::path& victim)> plant;
  };
  const Case cases[] = {
      {"directory", [](const auto& log, const auto&) { std::filesystem::create_directory(log); }},
      {"fifo", [](const auto& log, const auto&) { ASSERT_EQ(::mkfifo(log.c_str(), 0600), 0); }},
      {"link to a file", [](const auto& log, const auto& victim) { std::filesystem::create_symlink(victim, log); }},
      {"link to a device", [](const auto& log, const auto&) { std::filesystem::create_symlink("/dev/zero", log); }},
  };
  for (const Case& c : cases) {
    TemporaryFolder folder;
    const std::filesystem::path log_file = folder.path() / "nivora.log";
    const std::filesystem::path victim = folder.path() / "victim";
    write_text(victim, "not the log's\n");
    c.plant(log_file, victim);
    host = FakeHost{};
    host.terminal = false;
    host.data = folder.path();
    EXPECT_EQ(run(), 0) << c.name;
    EXPECT_FALSE(host.logged_to_file) << c.name;
    EXPECT_TRUE(capture.contains("WARN nivora_app: registo em erro padrão: " + log_file.string())) << c.name;
    EXPECT_EQ(read_text(victim), "not the log's\n") << c.name;
  }
}
#endif

TEST_F(RunProgram, EventLoopFailureEndsWithStatusOne) {
  host.loop_error = fail("sem ecrã");
  EXPECT_EQ(run(), 1);
  EXPECT_TRUE(capture.contains("ERROR nivora_app: não foi possível iniciar o ciclo de eventos: sem ecrã"));
  EXPECT_EQ(std::count(host.calls.begin(), host.calls.end(), "application"), 0);
}

TEST_F(RunProgram, LoopEndingInErrorIsLoggedAndTheEndIsNormal) {
  host.loop_failure = fail("fila perdida");
  EXPECT_EQ(run(), 0);
  EXPECT_TRUE(capture.contains("ERROR nivora_app: ciclo de eventos terminou com erro: fila perdida"));
  EXPECT_EQ(host.calls.back(), "application destroyed");
}

TEST_F(RunProgram, LogsToTheDataFolderWhenNotOnATerminal) {
  TemporaryFolder folder;
  host.terminal = false;
  host.data = folder.path() / "Nivora App";
  run();
  EXPECT_TRUE(host.logged_to_file);
  EXPECT_TRUE(std::filesystem::exists(*host.data / "nivora.log"));
}

struct StartedProcess {
  std::filesystem::path program;
  std::string argument;
};

// The real update housekeeping, on a staging folder and an executable of the test's own.
class StartWithUpdates : public RunProgram {
protected:
  StartWithUpdates() {
    write_text(executable, "old program");
    write_text(staged, "new program");
    context.staging = staging;
    context.executable = executable;
    context.start_process = [this](const std::filesystem::path& program, const std::string& argument) {
      started.push_back({program, argument});
      return Status(Done{});
    };
    host.updates = [this] { return update::run_start_updates(context); };
  }

  TemporaryFolder folder;
  std::filesystem::path staging = folder.path() / "data" / "updates";
  std::filesystem::path executable = folder.path() / "install" / "Nivora App.exe";
  std::filesystem::path staged = staging / "9.9.9" / "Nivora App.exe";
  update::UpdateContext context;
  std::vector<StartedProcess> started;
};

TEST_F(StartWithUpdates, AStagedVersionIsHandedOverBeforeTheSingleInstanceCheck) {
  ASSERT_TRUE(update::write_ready(staging, {"9.9.9", staged, false, testing::sha256_hex("new program")}).ok());
  EXPECT_EQ(run(), 0);
  EXPECT_EQ(host.calls, (std::vector<std::string>{"logger", "updates"})) << "no mutex, no window";
  ASSERT_EQ(started.size(), 1u);
  EXPECT_EQ(started[0].program, executable);
  EXPECT_EQ(started[0].argument, "--updated");
  EXPECT_EQ(read_text(executable), "new program");
}

TEST_F(StartWithUpdates, AVersionThatFailedToStartIsDiscardedAndTheProgramStarts) {
  ASSERT_TRUE(update::write_ready(staging, {"9.9.9", staged, true, testing::sha256_hex("new program")}).ok());
  EXPECT_EQ(run(), 0);
  EXPECT_TRUE(capture.contains(
      "WARN nivora_app::update: atualizações: a versão 9.9.9 já foi tentada e não arrancou; a descartar"));
  EXPECT_FALSE(std::filesystem::exists(staging));
  EXPECT_TRUE(started.empty());
  EXPECT_EQ(read_text(executable), "old program");
  EXPECT_EQ(std::count(host.calls.begin(), host.calls.end(), "run"), 1);
}

TEST_F(StartWithUpdates, LeftoversOfEarlierUpdatesAreRemoved) {
  const auto previous = update::previous_executable_path(executable);
  write_text(previous, "older program");
  write_text(staging / "0.0.9" / "download.part", "partial");
  EXPECT_EQ(run(), 0);
  EXPECT_FALSE(std::filesystem::exists(previous));
  EXPECT_FALSE(std::filesystem::exists(staging / "0.0.9"));
  EXPECT_FALSE(std::filesystem::exists(staging / "9.9.9")) << "no record names it";
  EXPECT_EQ(std::count(host.calls.begin(), host.calls.end(), "run"), 1);
}

}  // namespace
}  // namespace nivora::app::testing
