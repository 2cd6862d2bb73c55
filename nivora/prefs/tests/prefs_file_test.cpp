#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "nivora/common/files.h"
#include "nivora/log.h"
#include "nivora/prefs/prefs_file.h"
#include "nivora/prefs/prefs_json.h"

namespace nivora {
namespace {

namespace fs = std::filesystem;

std::string read(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

void write(const fs::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

class PrefsFile : public ::testing::Test {
protected:
  void SetUp() override {
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    dir_ = fs::temp_directory_path() / (std::string("nivora-prefs-") + test->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    path_ = dir_ / "prefs.json";
  }
  void TearDown() override {
    std::error_code ignored;
    fs::permissions(dir_, fs::perms::owner_all, ignored);
    fs::remove_all(dir_, ignored);
  }

  std::vector<std::string> files_in_folder() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir_)) names.push_back(path_to_utf8(entry.path().filename()));
    std::sort(names.begin(), names.end());
    return names;
  }

  fs::path dir_;
  fs::path path_;
  log::Capture log_;
};

TEST_F(PrefsFile, MissingFileOrNoPathGiveDefaultsSilently) {
  EXPECT_EQ(load_prefs(path_), Preferences{});
  EXPECT_EQ(load_prefs(std::nullopt), Preferences{});
  save_prefs(Preferences{}, std::nullopt);
  EXPECT_TRUE(log_.lines().empty());
  EXPECT_TRUE(files_in_folder().empty());
}

TEST_F(PrefsFile, InvalidFileWarnsGivesDefaultsAndIsLeftAlone) {
  const std::string text = "{\"effect\": \"tide\", \"intensity\": \"max\"}";
  write(path_, text);
  EXPECT_EQ(load_prefs(path_), Preferences{});  // even the valid "tide" is dropped
  ASSERT_EQ(log_.lines().size(), 1u);
  const std::string prefix = "WARN nivora_app::prefs: preferências inválidas em " + path_to_utf8(path_) + ": ";
  EXPECT_TRUE(log_.lines()[0].starts_with(prefix)) << log_.lines()[0];
  EXPECT_NE(log_.lines()[0].find("\"max\""), std::string::npos);
  EXPECT_EQ(read(path_), text);
}

TEST_F(PrefsFile, SavedRecordLoadsBackAndNoTemporaryRemains) {
  const fs::path nested = dir_ / "created" / "on demand" / "prefs.json";
  Preferences prefs;
  prefs.effect = "aurora";
  prefs.corner_radius = 0.0;
  prefs.icicles = false;
  save_prefs(prefs, nested);
  save_prefs(prefs, nested);  // the second save replaces the first
  EXPECT_EQ(read(nested), prefs_to_json(prefs));
  EXPECT_EQ(load_prefs(nested), prefs);
  EXPECT_FALSE(fs::exists(nested.parent_path() / "prefs.json.tmp"));
  EXPECT_TRUE(log_.lines().empty());
}

// A failed save must report itself and leave the previous file exactly as it was.
// Permissions cannot make a folder unwritable for root (or on Windows), so the failures
// are produced by occupying a name with a folder; the permission case runs where it bites.
TEST_F(PrefsFile, FailedWriteWarnsAndKeepsTheOldFile) {
  const std::string old_text = prefs_to_json(Preferences{});
  write(path_, old_text);
  fs::create_directories(dir_ / "prefs.json.tmp" / "occupied");
  Preferences changed;
  changed.paused = true;
  save_prefs(changed, path_);
  ASSERT_EQ(log_.lines().size(), 1u);
  EXPECT_TRUE(log_.lines()[0].starts_with("WARN nivora_app::prefs: não foi possível guardar as preferências: "))
      << log_.lines()[0];
  EXPECT_GT(log_.lines()[0].size(), std::string("WARN nivora_app::prefs: não foi possível guardar as preferências: ").size());
  EXPECT_EQ(read(path_), old_text);
  EXPECT_TRUE(fs::is_directory(dir_ / "prefs.json.tmp" / "occupied"));
}

TEST_F(PrefsFile, TemporaryFileLeftByAnInterruptedSaveIsReplaced) {
  write(dir_ / "prefs.json.tmp", "half a save");
  save_prefs(Preferences{}, path_);
  EXPECT_TRUE(log_.lines().empty());
  EXPECT_EQ(read(path_), prefs_to_json(Preferences{}));
  EXPECT_EQ(files_in_folder(), std::vector<std::string>{"prefs.json"});
}

TEST_F(PrefsFile, LinksPlantedAtTheTemporaryNameAreReplacedNotFollowed) {
  using MakeLink = void (*)(const fs::path& target, const fs::path& link, std::error_code& error);
  const std::pair<const char*, MakeLink> kinds[] = {
      {"symbolic", [](const fs::path& target, const fs::path& link, std::error_code& error) {
         fs::create_symlink(target, link, error);
       }},
      {"hard", [](const fs::path& target, const fs::path& link, std::error_code& error) {
         fs::create_hard_link(target, link, error);
       }},
  };
  int planted = 0;
  for (const auto& [kind, make] : kinds) {
    const fs::path victim = dir_ / (std::string(kind) + "-victim.txt");
    write(victim, "precious");
    std::error_code error;
    make(victim, dir_ / "prefs.json.tmp", error);
    if (error) continue;
    ++planted;
    Preferences changed;
    changed.effect = kind;
    save_prefs(changed, path_);
    EXPECT_TRUE(log_.lines().empty()) << kind;
    EXPECT_EQ(read(victim), "precious") << kind;
    EXPECT_EQ(load_prefs(path_), changed) << kind;
    EXPECT_FALSE(fs::exists(fs::symlink_status(dir_ / "prefs.json.tmp"))) << kind;
  }
  if (planted == 0) GTEST_SKIP() << "no kind of link can be made here";
}

TEST_F(PrefsFile, FailedReplaceWarnsAndRemovesTheTemporary) {
  fs::create_directories(path_ / "occupied");
  save_prefs(Preferences{}, path_);
  ASSERT_EQ(log_.lines().size(), 1u);
  EXPECT_TRUE(log_.lines()[0].starts_with("WARN nivora_app::prefs: não foi possível guardar as preferências: "));
  EXPECT_EQ(files_in_folder(), std::vector<std::string>{"prefs.json"});
  EXPECT_TRUE(fs::is_directory(path_ / "occupied"));
}

TEST_F(PrefsFile, ReadOnlyFolderWarnsAndKeepsTheOldFile) {
  const std::string old_text = prefs_to_json(Preferences{});
  write(path_, old_text);
  fs::permissions(dir_, fs::perms::owner_read | fs::perms::owner_exec);
  if (std::ofstream(dir_ / "probe")) GTEST_SKIP() << "this user can write into read-only folders";
  Preferences changed;
  changed.effect = "tide";
  save_prefs(changed, path_);
  ASSERT_EQ(log_.lines().size(), 1u);
  EXPECT_TRUE(log_.lines()[0].starts_with("WARN nivora_app::prefs: não foi possível guardar as preferências: "));
  EXPECT_EQ(read(path_), old_text);
}

TEST(PrefsPath, IsInTheRoamingAppFolder) {
  const auto path = prefs_path();
  ASSERT_TRUE(path.has_value());
  EXPECT_EQ(path->filename(), "prefs.json");
  EXPECT_EQ(path->parent_path().filename(), "Nivora App");
  EXPECT_TRUE(path->is_absolute());
}

}  // namespace
}  // namespace nivora
