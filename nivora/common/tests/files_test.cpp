#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>

#include "nivora/common/files.h"
#include "nivora/common/folders.h"

namespace nivora {
namespace {

namespace fs = std::filesystem;

std::string read(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

class TempDir : public ::testing::Test {
protected:
  void SetUp() override {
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
  EXPECT_EQ(replace_file(dir_ / "prefs.json.tmp", dir_ / "prefs.json"), std::nullopt);
  EXPECT_EQ(read(dir_ / "prefs.json"), "new");
  EXPECT_FALSE(fs::exists(dir_ / "prefs.json.tmp"));
}

TEST_F(ReplaceFile, MissingSourceReportsAnErrorAndKeepsTheTarget) {
  std::ofstream(dir_ / "keep") << "kept";
  const auto error = replace_file(dir_ / "absent", dir_ / "keep");
  ASSERT_TRUE(error.has_value());
  EXPECT_FALSE(error->empty());
  EXPECT_EQ(read(dir_ / "keep"), "kept");
}

TEST(Utf8Paths, RoundTripNonAscii) {
  const std::string name = "Nivora App/preferências-日本";
  EXPECT_EQ(path_to_utf8(utf8_to_path(name)), name);
}

TEST(Folders, EndInTheAppFolder) {
  const auto roaming = roaming_data_folder();
  const auto local = local_data_folder();
  ASSERT_TRUE(roaming && local);
  EXPECT_EQ(roaming->filename(), APP_FOLDER_NAME);
  EXPECT_EQ(local->filename(), APP_FOLDER_NAME);
#ifndef _WIN32
  setenv("XDG_CONFIG_HOME", "/tmp/xdg-config", 1);
  setenv("XDG_DATA_HOME", "relative/ignored", 1);
  EXPECT_EQ(*roaming_data_folder(), fs::path("/tmp/xdg-config/Nivora App"));
  EXPECT_EQ(local_data_folder()->parent_path().filename(), "share");
  unsetenv("XDG_CONFIG_HOME");
  unsetenv("XDG_DATA_HOME");
#endif
}

}  // namespace
}  // namespace nivora
