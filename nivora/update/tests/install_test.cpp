/*
 * Tests installing a staged update over the installed executable and the start-time sequence built
 * around it. The fixture makes a temporary app folder holding an "old version" file, copies a
 * recorder program in as staged version 0.2.0, and stage writes the ready.json record with its
 * digest. InstallSteps lets tests swap the copy and put-back steps to force failures part way, and
 * log::Capture checks the logged lines. The checks cover the move to the previous name, rollback,
 * digest checks, recovery on the next start and staging cleanup.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <functional>
#include <thread>

#ifndef _WIN32
#include <sys/resource.h>
#endif

#include "file_ops.h"
#include "install_steps.h"
#include "nivora/log.h"
#include "nivora/update/install.h"
#include "test_support.h"

namespace nivora::update {
namespace {

namespace fs = std::filesystem;
using testing::TemporaryFolder;

#ifdef _WIN32
// The helper is copied from the running test binary's folder, so the staged update is a real
// program that can be started and can record its arguments.
constexpr const char* RECORDER = "nivora-update-test-recorder.exe";
#else
constexpr const char* RECORDER = "nivora-update-test-recorder";
#endif

// An installed program in app/, a staging folder with a staged version, and a
// context whose process start is the real one unless a test replaces it.
class Install : public ::testing::Test {
protected:
  // The installed file is plain text, while the staged file is the real recorder. start_process is
  // taken from the real context, so installs launch the staged copy unless a test replaces it.
  void SetUp() override {
    fs::create_directories(executable.parent_path());
    testing::write_text(executable, "old version");
    fs::permissions(executable, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
    fs::create_directories(staged.parent_path());
    fs::copy_file(running_executable_path()->parent_path() / RECORDER, staged);
    context.staging = staging;
    context.executable = executable;
    context.start_process = UpdateContext::current().start_process;
  }

  // attempted = false stands for a fresh download, true for a version already tried. The digest is
  // taken from the staged file's contents now, so changing the file later makes it mismatch.
  void stage(bool attempted) {
    ASSERT_TRUE(testing::succeeded(
        write_ready(staging, Ready{"0.2.0", staged, attempted, testing::sha256_hex(testing::read_text(staged))})));
  }

  // The installed program is untouched and nothing was moved aside.
  void expect_old_version_in_place() const {
    EXPECT_EQ(testing::read_text(executable), "old version");
    EXPECT_FALSE(fs::exists(previous_executable_path(executable)));
  }

  // Builds an io failure carrying text, used by the fake steps.
  static Status fail_with(const char* text) { return fail(text, ErrorCode::io); }

  // The arguments the started copy recorded, waiting for it up to 20 s.
  std::optional<std::string> started_arguments() const {
    // 200 polls 100 ms apart give the 20 s wait. The started copy runs on its own, so its record
    // may appear only after the install call has returned.
    const fs::path record = fs::path(executable).concat(".args");
    for (int i = 0; i < 200; ++i) {
      if (fs::exists(record)) return testing::read_text(record);
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return std::nullopt;
  }

  TemporaryFolder temp;
  fs::path executable = temp.path() / "app" / "Nivora App.exe";
  fs::path staging = temp.path() / "updates";
  fs::path staged = staging / "0.2.0" / "Nivora App.exe";
  UpdateContext context;
};

// In both cases the result ends in ".exe.old". ".old" is appended to a name already ending in
// ".exe", and a name without an extension gets ".exe.old".
TEST_F(Install, PreviousExecutableNameReplacesTheExtension) {
  EXPECT_EQ(previous_executable_path("C:/Programs/Nivora App.exe"), fs::path("C:/Programs/Nivora App.exe.old"));
  EXPECT_EQ(previous_executable_path("/opt/nivora/nivora-app"), fs::path("/opt/nivora/nivora-app.exe.old"));
}

// After a successful install, the old file sits under its previous name and the staged file has
// been copied rather than moved. The record is marked attempted, and exit_now tells the caller to
// quit while the new copy runs with --updated.
TEST_F(Install, PendingVersionIsInstalledAndStartedWithUpdated) {
  stage(false);
  log::Capture capture;

  EXPECT_EQ(install_pending_update(context), StartOutcome::exit_now);

  EXPECT_EQ(started_arguments(), "--updated\n");
  EXPECT_EQ(testing::read_text(previous_executable_path(executable)), "old version");
  EXPECT_EQ(fs::file_size(executable), fs::file_size(staged));
  EXPECT_TRUE(fs::exists(staged));  // copied, not moved
  EXPECT_TRUE(read_ready(staging)->attempted);
  EXPECT_TRUE(capture.contains("INFO nivora_app::update: atualizações: a instalar 0.2.0 em "));
}

// A record already marked attempted is not installed again. The staging folder is removed, the
// installed file is untouched and start goes on.
TEST_F(Install, AttemptedVersionIsDiscardedWithAWarning) {
  stage(true);
  log::Capture capture;

  EXPECT_EQ(install_pending_update(context), StartOutcome::start_normally);

  EXPECT_FALSE(fs::exists(staging));
  EXPECT_EQ(testing::read_text(executable), "old version");
  EXPECT_TRUE(capture.contains(
      "WARN nivora_app::update: atualizações: a versão 0.2.0 já foi tentada e não arrancou; a descartar"));
}

TEST_F(Install, UnwritableInstallFolderKeepsTheRecordAsItIs) {
  // A folder in the probe's place makes its creation fail for every user, root included.
  fs::create_directories(executable.parent_path() / WRITE_PROBE / "inside");
  stage(false);

  // Because the location is not writable, nothing is tried, so attempted stays false and the
  // version can be offered again later.
  EXPECT_FALSE(install_location_writable(context));
  EXPECT_EQ(install_pending_update(context), StartOutcome::start_normally);

  // The folder in the probe's place survives, so the probe removes nothing it did not create.
  EXPECT_TRUE(fs::exists(executable.parent_path() / WRITE_PROBE / "inside"));
  EXPECT_FALSE(read_ready(staging)->attempted);
  EXPECT_EQ(testing::read_text(executable), "old version");
}

// After a successful probe nothing named WRITE_PROBE is left. Without a known executable there is
// no folder to probe, so the answer is false.
TEST_F(Install, WriteProbeLeavesNothingBehind) {
  EXPECT_TRUE(install_location_writable(context));
  EXPECT_FALSE(fs::exists(executable.parent_path() / WRITE_PROBE));
  context.executable.reset();
  EXPECT_FALSE(install_location_writable(context));
}

// The fake copy leaves a partial file and then fails. install_update must put the old file back
// under the executable name and leave no previous file and no RESTORE_NOTE. ready.json is still
// marked attempted.
TEST_F(Install, FailedCopyPutsTheRunningExecutableBack) {
  stage(false);
  InstallSteps steps;
  steps.copy = [](const fs::path&, const fs::path& to, const fs::path&, const std::string&) {
    testing::write_text(to, "half a program");
    return fail_with("disco cheio");
  };

  EXPECT_EQ(testing::failure_text(install_update(context, *read_ready(staging), steps)), "disco cheio");

  expect_old_version_in_place();
  EXPECT_FALSE(fs::exists(executable.parent_path() / RESTORE_NOTE));
  EXPECT_NE(testing::read_text(staging / "ready.json").find("\"attempted\":true"), std::string::npos);
}

// Checks that the record's path lies in the staging folder under its own version, and that the
// file's digest matches. An empty digest counts as a changed package rather than a skipped check.
TEST_F(Install, OnlyTheUnchangedStagedFileIsInstalled) {
  const fs::path elsewhere = temp.path() / "elsewhere.exe";
  fs::copy_file(staged, elsewhere);
  const std::string digest = testing::sha256_hex(testing::read_text(staged));
  const struct {
    const char* name;
    Ready record;
    std::function<void()> tamper;
    std::string error;
  } cases[] = {
      {"record pointing outside", Ready{"0.2.0", elsewhere, false, digest}, [] {},
       "o ficheiro preparado não é o da pasta de atualizações"},
      {"record pointing at another version", Ready{"0.3.0", staged, false, digest}, [] {},
       "o ficheiro preparado não é o da pasta de atualizações"},
      {"staged file changed", Ready{"0.2.0", staged, false, digest},
       [&] { testing::write_text(staged, testing::read_text(staged) + "!"); }, PACKAGE_CHANGED},
      {"record without a digest", Ready{"0.2.0", staged, false, ""}, [] {}, PACKAGE_CHANGED},
  };
  const std::string original = testing::read_text(staged);
  for (const auto& c : cases) {
    // The file is reset before each case, because the "staged file changed" case appends to it.
    testing::write_text(staged, original);
    c.tamper();
    EXPECT_EQ(testing::failure_text(install_update(context, c.record)), c.error) << c.name;
    expect_old_version_in_place();
  }
  // A record pointing outside is not even offered at start.
  ASSERT_TRUE(testing::succeeded(write_ready(staging, Ready{"0.2.0", elsewhere, false, digest})));
  EXPECT_EQ(install_pending_update(context), StartOutcome::start_normally);
  expect_old_version_in_place();
}

TEST_F(Install, StagedFileChangedDuringTheCopyIsUndone) {
  stage(false);
  InstallSteps steps;
  // Overwrites the source after any earlier check and then runs the real copy_verified. This shows
  // the digest is checked on what is actually copied, and the mismatch must roll the install back.
  steps.copy = [&](const fs::path& from, const fs::path& to, const fs::path& mode_from, const std::string& sha256) {
    testing::write_text(from, "swapped after the check");
    return copy_verified(from, to, mode_from, sha256);
  };

  EXPECT_EQ(testing::failure_text(install_update(context, *read_ready(staging), steps)), PACKAGE_CHANGED);
  expect_old_version_in_place();
}

// Both copy and put-back fail, so the error must carry both texts, and the log says where the
// previous version was left. A later start with the same broken steps keeps every file. A start
// with the real steps restores the old program, removes RESTORE_NOTE and logs a warning.
TEST_F(Install, FailedWayBackIsReportedAndTheNextStartPutsTheOldProgramBack) {
  stage(false);
  InstallSteps broken;
  broken.copy = [](const fs::path&, const fs::path& to, const fs::path&, const std::string&) {
    testing::write_text(to, "half a program");
    return fail_with("disco cheio");
  };
  broken.put_back = [](const fs::path&, const fs::path&) { return fail_with("ficheiro bloqueado"); };
  log::Capture capture;

  const Status installed = install_update(context, *read_ready(staging), broken);

  ASSERT_FALSE(installed.ok());
  EXPECT_NE(installed.error().find("disco cheio"), std::string::npos) << installed.error();
  EXPECT_NE(installed.error().find("ficheiro bloqueado"), std::string::npos) << installed.error();
  EXPECT_TRUE(capture.contains("ERROR nivora_app::update: atualizações: a versão anterior ficou em "));
  EXPECT_EQ(testing::read_text(previous_executable_path(executable)), "old version");

  // A start that still cannot put it back keeps every file and says so.
  EXPECT_EQ(run_start_updates(context, broken), StartOutcome::start_normally);
  EXPECT_TRUE(capture.contains(
      "ERROR nivora_app::update: atualizações: não foi possível repor a versão anterior: ficheiro bloqueado"));
  EXPECT_EQ(testing::read_text(previous_executable_path(executable)), "old version");

  EXPECT_EQ(run_start_updates(context), StartOutcome::start_normally);
  expect_old_version_in_place();
  EXPECT_FALSE(fs::exists(executable.parent_path() / RESTORE_NOTE));
  EXPECT_TRUE(capture.contains("WARN nivora_app::update: atualizações: a versão anterior foi reposta em "));
}

// After a failed way back, the executable name holds a broken file and the only working copy is
// under the previous name. A second install must put that copy back first instead of overwriting
// it with the broken file, so afterwards the previous name still holds "old version".
TEST_F(Install, InstallAfterAFailedWayBackPutsTheOldProgramBackFirst) {
  stage(false);
  InstallSteps broken;
  broken.copy = [](const fs::path&, const fs::path&, const fs::path&, const std::string&) {
    return fail_with("disco cheio");
  };
  broken.put_back = [](const fs::path&, const fs::path&) { return fail_with("ficheiro bloqueado"); };
  ASSERT_FALSE(install_update(context, *read_ready(staging), broken).ok());
  // Stands in for the half-written program left under the executable name.
  testing::write_text(executable, "half a program");

  // From the menu of the program that kept running: it must not delete the only
  // working copy before moving the executable aside again.
  stage(false);
  EXPECT_TRUE(testing::succeeded(install_update(context, *read_ready(staging))));

  EXPECT_EQ(started_arguments(), "--updated\n");
  EXPECT_EQ(testing::read_text(previous_executable_path(executable)), "old version");
  EXPECT_FALSE(fs::exists(executable.parent_path() / RESTORE_NOTE));
}

#ifndef _WIN32
// Lowers the file-size limit for its lifetime, so writes past `bytes` fail with EFBIG.
class FileSizeLimit {
public:
  // SIGXFSZ is ignored first, because a write past RLIMIT_FSIZE otherwise raises that signal,
  // whose default action ends the process. With the signal ignored, the write fails with EFBIG
  // instead. The old limit and old handler are saved and restored by the destructor, and copying
  // is deleted so they are restored exactly once.
  explicit FileSizeLimit(rlim_t bytes) : previous_signal_(std::signal(SIGXFSZ, SIG_IGN)) {
    getrlimit(RLIMIT_FSIZE, &previous_);
    rlimit limited = previous_;
    limited.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &limited);
  }
  ~FileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &previous_);
    std::signal(SIGXFSZ, previous_signal_);
  }
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
  void (*previous_signal_)(int);
  rlimit previous_{};
};

TEST_F(Install, CopyFailingPartWayPutsTheRunningExecutableBack) {
  stage(false);
  const Ready record = *read_ready(staging);
  // The staged file must be larger than the 4096-byte limit for the copy to fail part way. The
  // inner scope ends the limit before the checks read any files.
  ASSERT_GT(fs::file_size(staged), 4096u);

  bool installed = true;
  {
    // ready.json still fits; the staged executable does not.
    const FileSizeLimit limit(4096);
    installed = install_update(context, record).ok();
  }

  ASSERT_FALSE(installed);
  EXPECT_EQ(testing::read_text(executable), "old version");
  EXPECT_FALSE(fs::exists(previous_executable_path(executable)));
  EXPECT_TRUE(read_ready(staging)->attempted);
}
#endif

TEST_F(Install, FailuresAtStartAreLoggedAndStartGoesOn) {
  stage(false);
  // Here only the start of the new program fails, after the files were already swapped. The
  // failure is logged, start goes on normally, and the swap is not undone.
  context.start_process = [](const fs::path&, const std::string&) { return fail_with("cannot start"); };
  log::Capture capture;

  EXPECT_EQ(install_pending_update(context), StartOutcome::start_normally);

  EXPECT_TRUE(capture.contains("ERROR nivora_app::update: atualizações: não foi possível instalar: cannot start"));
  // The new file stays in place and the old one under its previous name.
  EXPECT_EQ(fs::file_size(executable), fs::file_size(staged));
  EXPECT_EQ(testing::read_text(previous_executable_path(executable)), "old version");
}

#ifdef _WIN32
TEST_F(Install, ExecutablePathThatIsNotUnicodeIsLoggedAndReportedNotThrown) {
  stage(false);
  // A lone high surrogate is not valid UTF-16. The path must be logged with the replacement
  // character, and install must return an error rather than throw.
  context.executable = executable.parent_path() / std::wstring(L"Nivora \xD800.exe");
  log::Capture capture;

  EXPECT_FALSE(install_update(context, *read_ready(staging)).ok());  // nothing there to move
  EXPECT_TRUE(capture.contains("Nivora \xEF\xBF\xBD.exe"));
  EXPECT_EQ(testing::read_text(executable), "old version");
}
#endif

TEST_F(Install, UnknownExecutableFailsAfterMarkingTheAttempt) {
  stage(false);
  context.executable.reset();
  // The record is marked attempted even though the install fails for lack of an executable path.
  // Without a staging folder, install fails with a different text.
  EXPECT_EQ(testing::failure_text(install_update(context, *read_ready(staging))),
            "não sei onde o app está instalado");
  EXPECT_TRUE(read_ready(staging)->attempted);
  context.staging.reset();
  EXPECT_EQ(testing::failure_text(install_update(context, *read_ready(staging))), "sem pasta de dados");
}

// Cleanup keeps only the recorded version's folder and ready.json. It removes the 0.2.0 folder
// that SetUp made and leaves unrelated files such as notes.txt.
TEST_F(Install, CleanStagingKeepsOnlyTheRecordedVersion) {
  fs::create_directories(staging / "0.3.0");
  testing::write_text(staging / "0.3.0" / "Nivora App.exe", "exe");
  testing::write_text(staging / "notes.txt", "mine");
  ASSERT_TRUE(testing::succeeded(
      write_ready(staging, Ready{"0.3.0", staging / "0.3.0" / "Nivora App.exe", false, testing::sha256_hex("exe")})));

  clean_staging(context);
  EXPECT_FALSE(fs::exists(staging / "0.2.0"));
  EXPECT_TRUE(fs::exists(staging / "0.3.0" / "Nivora App.exe"));
  EXPECT_TRUE(fs::exists(staging / "ready.json"));

  // A record for a version that is not newer is not usable: every folder goes.
  ASSERT_TRUE(testing::succeeded(
      write_ready(staging, Ready{"0.1.0", staging / "0.3.0" / "Nivora App.exe", false, testing::sha256_hex("exe")})));
  clean_staging(context);
  EXPECT_FALSE(fs::exists(staging / "0.3.0"));
  EXPECT_FALSE(fs::exists(staging / "ready.json"));
  EXPECT_EQ(testing::read_text(staging / "notes.txt"), "mine");
}

// With a file under the previous name and nothing staged, the start sequence deletes that file and
// leaves the installed executable alone.
TEST_F(Install, StartSequenceRemovesThePreviousExecutable) {
  testing::write_text(previous_executable_path(executable), "older version");
  EXPECT_EQ(run_start_updates(context), StartOutcome::start_normally);  // nothing staged
  EXPECT_FALSE(fs::exists(previous_executable_path(executable)));
  EXPECT_FALSE(fs::exists(staging / "0.2.0"));
  EXPECT_EQ(testing::read_text(executable), "old version");
}

}  // namespace
}  // namespace nivora::update
