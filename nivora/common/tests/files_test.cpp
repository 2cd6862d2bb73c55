/*
 * Tests the file helpers against real files, each test in a fresh temporary folder. Replacement is
 * checked both for success and for a missing source. On POSIX, reading and opening for writing are
 * each run over every kind of file another program could leave at a name: FIFOs, directories,
 * links and oversized files. Path text conversion and the per-user folders come last, including
 * how the XDG variables are honoured.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <variant>

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include "nivora/common/files.h"
#include "nivora/common/folders.h"

namespace nivora {
namespace {

namespace fs = std::filesystem;

// Reads a whole file in binary mode, so its bytes come back unchanged.
std::string read(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

class TempDir : public ::testing::Test {
protected:
  void SetUp() override {
    // The random seed and the test name make each test's folder distinct; anything an earlier run
    // left there is removed before the folder is created.
    dir_ = fs::temp_directory_path() / ("nivora-common-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  fs::path dir_;
};

using ReplaceFile = TempDir;

TEST_F(ReplaceFile, ReplacesAnExistingFileAndLeavesNoSource) {
  std::ofstream(dir_ / "prefs.json") << "old";
  std::ofstream(dir_ / "prefs.json.tmp") << "new";
  const Status replaced = replace_file(dir_ / "prefs.json.tmp", dir_ / "prefs.json");
  EXPECT_TRUE(replaced.ok()) << replaced.error();
  EXPECT_EQ(read(dir_ / "prefs.json"), "new");
  EXPECT_FALSE(fs::exists(dir_ / "prefs.json.tmp"));
}

TEST_F(ReplaceFile, MissingSourceReportsAnErrorAndKeepsTheTarget) {
  std::ofstream(dir_ / "keep") << "kept";
  const Status replaced = replace_file(dir_ / "absent", dir_ / "keep");
  ASSERT_FALSE(replaced.ok());
  EXPECT_EQ(replaced.code(), ErrorCode::io);
  EXPECT_FALSE(replaced.error().empty());
  EXPECT_EQ(read(dir_ / "keep"), "kept");
}

#ifndef _WIN32
// What other programs of the same user can leave at a name the program reads or creates.
enum class Planted { regular, missing, directory, fifo, link_to_regular, link_to_device, oversized };

void plant(Planted kind, const fs::path& at, const fs::path& victim) {
  switch (kind) {
    case Planted::regular: std::ofstream(at) << "content"; break;
    case Planted::missing: break;
    case Planted::directory: fs::create_directory(at); break;
    // A failing ASSERT returns only from this void helper, and the calling test reports the
    // failure.
    case Planted::fifo: ASSERT_EQ(::mkfifo(at.c_str(), 0600), 0); break;
    // The link points at the victim file, whose content the tests check afterwards.
    case Planted::link_to_regular: fs::create_symlink(victim, at); break;
    case Planted::link_to_device: fs::create_symlink("/dev/zero", at); break;
    case Planted::oversized: {
      // One byte is written, then the file is extended to twice the settings cap, 524288 bytes.
      std::ofstream(at).put('x');
      fs::resize_file(at, 2 * MAX_SETTINGS_FILE_BYTES);
      break;
    }
  }
}

using RegularFiles = TempDir;

TEST_F(RegularFiles, ReadingTakesOnlyRegularFilesWithinTheCapAndNeverBlocks) {
  struct Case {
    Planted kind;
    std::variant<std::string, ErrorCode> expected;  // the content, or the kind of refusal
  };
  // Only a missing name counts as not_found; the directory, the FIFO, the link to /dev/zero and
  // the oversized file are all refused as invalid_input.
  const Case cases[] = {
      {Planted::regular, "content"},
      {Planted::link_to_regular, "victim's"},  // a link to a file is just the file
      {Planted::missing, ErrorCode::not_found},
      {Planted::directory, ErrorCode::invalid_input},
      {Planted::fifo, ErrorCode::invalid_input},
      {Planted::link_to_device, ErrorCode::invalid_input},
      {Planted::oversized, ErrorCode::invalid_input},
  };
  for (const Case& c : cases) {
    // Each kind gets its own name from its enumerator value, such as read-4 for link_to_regular.
    const fs::path at = dir_ / ("read-" + std::to_string(static_cast<int>(c.kind)));
    // The victim is rewritten every round, so each link case always has content to read or to
    // protect.
    std::ofstream(dir_ / "victim") << "victim's";
    plant(c.kind, at, dir_ / "victim");
    const Result<std::string> read = read_regular_file(at, MAX_SETTINGS_FILE_BYTES);
    const auto* content = std::get_if<std::string>(&c.expected);
    // A case expects success exactly when it names content rather than an error kind.
    ASSERT_EQ(read.ok(), content != nullptr) << static_cast<int>(c.kind);
    if (content) {
      EXPECT_EQ(read.value(), *content);
    } else {
      EXPECT_EQ(read.code(), std::get<ErrorCode>(c.expected)) << static_cast<int>(c.kind) << ": " << read.error();
      EXPECT_FALSE(read.error().empty());
    }
  }
}

TEST_F(RegularFiles, WritingCreatesOrReusesOnlyARegularFileAndNeverFollowsALink) {
  struct Case {
    Planted kind;
    bool opens;
  };
  // Unlike reading, writing refuses every link, even one to a regular file; oversized is not a
  // case, since opening for writing checks no size.
  const Case cases[] = {
      {Planted::missing, true},          {Planted::regular, true},
      {Planted::directory, false},       {Planted::fifo, false},
      {Planted::link_to_regular, false}, {Planted::link_to_device, false},
  };
  for (const WriteMode mode : {WriteMode::append, WriteMode::truncate}) {
    for (const Case& c : cases) {
      const fs::path at = dir_ / ("write-" + std::to_string(static_cast<int>(c.kind)));
      // Both modes reuse the same names, so whatever the previous mode left there is removed
      // first.
      fs::remove_all(at);
      std::ofstream(dir_ / "victim") << "victim's";
      plant(c.kind, at, dir_ / "victim");
      Result<FileHandle> opened = open_regular_file_for_writing(at, mode);
      ASSERT_EQ(opened.ok(), c.opens) << static_cast<int>(c.kind);
      if (opened.ok()) {
        std::fputs("+line", opened.value().get());
        // Closing the stream flushes the write before the file is read back.
        opened.value().reset();
        const std::string expected =
            c.kind == Planted::regular && mode == WriteMode::append ? "content+line" : "+line";
        EXPECT_EQ(read(at), expected) << static_cast<int>(c.kind);
      } else {
        EXPECT_FALSE(opened.error().empty());
      }
      // Checked for every case, refusals included, which proves that no open wrote through a link.
      EXPECT_EQ(read(dir_ / "victim"), "victim's") << "a link's target is never written";
    }
  }
}
#endif

TEST(Utf8Paths, RoundTripNonAscii) {
  // Mixes Latin accents with Japanese, so the round trip covers multi-byte UTF-8.
  const std::string name = "Nivora App/preferências-日本";
  EXPECT_EQ(path_to_utf8(utf8_to_path(name)), name);
}

TEST(Folders, EndInTheAppFolder) {
  const auto roaming = roaming_data_folder();
  const auto local = local_data_folder();
  // Both folders must resolve from HOME or the known folders of the test environment.
  ASSERT_TRUE(roaming && local);
  EXPECT_EQ(roaming->filename(), APP_FOLDER_NAME);
  EXPECT_EQ(local->filename(), APP_FOLDER_NAME);
#ifndef _WIN32
  setenv("XDG_CONFIG_HOME", "/tmp/xdg-config", 1);
  // A relative value is ignored, so the data folder falls back to $HOME/.local/share and its
  // parent is named share.
  setenv("XDG_DATA_HOME", "relative/ignored", 1);
  EXPECT_EQ(*roaming_data_folder(), fs::path("/tmp/xdg-config/Nivora App"));
  EXPECT_EQ(local_data_folder()->parent_path().filename(), "share");
  unsetenv("XDG_CONFIG_HOME");
  unsetenv("XDG_DATA_HOME");
#endif
}

}  // namespace
}  // namespace nivora
