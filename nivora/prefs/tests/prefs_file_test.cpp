#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>

#ifndef _WIN32
#include <sys/stat.h>
#endif
#ifdef __linux__
#include <sys/mount.h>
#endif

#include "nivora/common/files.h"
#include "nivora/log.h"
#include "nivora/prefs/prefs_file.h"
#include "nivora/prefs/prefs_json.h"

namespace nivora {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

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
  EXPECT_EQ(load_prefs(path_).prefs, Preferences{});
  EXPECT_TRUE(load_prefs(path_).may_save);
  EXPECT_EQ(load_prefs(std::nullopt).prefs, Preferences{});
  {
    PrefsStore store(std::nullopt);
    store.request(Preferences{}, Clock::now());
    EXPECT_FALSE(store.unsaved());
  }
  EXPECT_TRUE(log_.lines().empty());
  EXPECT_TRUE(files_in_folder().empty());
}

TEST_F(PrefsFile, DamagedFileWarnsGivesDefaultsAndIsKeptAsBadBeforeDefaultsAreSaved) {
  const std::string text = "{\"effect\": \"tide\", \"intensity\": \"max\"}";
  write(path_, text);
  write(damaged_copy_path(path_), "an older damaged file");
  {
    PrefsStore store(path_);
    EXPECT_EQ(store.loaded(), Preferences{});  // even the valid "tide" is dropped
    ASSERT_EQ(log_.lines().size(), 2u);
    const std::string prefix = "WARN nivora_app::prefs: preferências inválidas em " + path_to_utf8(path_) + ": ";
    EXPECT_TRUE(log_.lines()[0].starts_with(prefix)) << log_.lines()[0];
    EXPECT_NE(log_.lines()[0].find("\"max\""), std::string::npos);
    EXPECT_NE(log_.lines()[1].find(path_to_utf8(damaged_copy_path(path_))), std::string::npos) << log_.lines()[1];
    EXPECT_EQ(read(path_), text) << "left as it is until a change is saved";
    store.request(Preferences{}, Clock::now());
    EXPECT_FALSE(store.unsaved());
  }
  EXPECT_EQ(read(damaged_copy_path(path_)), text) << "one copy, the latest";
  EXPECT_EQ(read(path_), prefs_to_json(Preferences{}));
}

#ifndef _WIN32
// A file that is there but cannot be read is not the same as no file: it is never replaced.
TEST_F(PrefsFile, AFileThatCannotBeReadIsNamedAndNeverOverwritten) {
  struct Case {
    const char* name;
    std::function<void(const fs::path&)> plant;
    std::function<bool(const fs::path&)> intact;
  };
  const Case cases[] = {
      {"fifo", [](const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); },
       [](const fs::path& p) { return fs::is_fifo(p); }},
      {"directory", [](const fs::path& p) { fs::create_directory(p); },
       [](const fs::path& p) { return fs::is_directory(p); }},
      {"link to a device", [](const fs::path& p) { fs::create_symlink("/dev/zero", p); },
       [](const fs::path& p) { return fs::is_symlink(p); }},
      {"too large", [](const fs::path& p) { write(p, "{}"); fs::resize_file(p, 100 * 1024 * 1024); },
       [](const fs::path& p) { return fs::file_size(p) == 100u * 1024 * 1024; }},
      {"no permission",
       [](const fs::path& p) { write(p, "{\"effect\": \"tide\"}"); fs::permissions(p, fs::perms::none); },
       [](const fs::path& p) { fs::permissions(p, fs::perms::owner_read); return read(p) == "{\"effect\": \"tide\"}"; }},
  };
  for (const Case& c : cases) {
    fs::remove_all(path_);
    c.plant(path_);
    if (std::string(c.name) == "no permission" && std::ifstream(path_)) continue;  // root reads anything
    log::Capture lines;
    {
      PrefsStore store(path_);
      EXPECT_EQ(store.loaded(), Preferences{}) << c.name;
      Preferences changed;
      changed.paused = true;
      store.request(changed, Clock::now());
      store.request(changed, Clock::now() + std::chrono::seconds(1));
      EXPECT_TRUE(store.unsaved()) << c.name;
    }
    ASSERT_EQ(lines.lines().size(), 2u) << c.name << ": the load's warning and one refusal";
    EXPECT_TRUE(lines.lines()[0].starts_with("WARN nivora_app::prefs: preferências ilegíveis em " + path_to_utf8(path_) + ": "))
        << lines.lines()[0];
    EXPECT_NE(lines.lines()[1].find(path_to_utf8(path_)), std::string::npos) << lines.lines()[1];
    EXPECT_TRUE(c.intact(path_)) << c.name;
  }
}
#endif

TEST_F(PrefsFile, SavedRecordLoadsBackAndNoTemporaryRemains) {
  const fs::path nested = dir_ / "created" / "on demand" / "prefs.json";
  Preferences prefs;
  prefs.effect = "aurora";
  prefs.corner_radius = 0.0;
  prefs.icicles = false;
  ASSERT_TRUE(save_prefs(prefs, nested).ok());
  ASSERT_TRUE(save_prefs(prefs, nested).ok());  // the second save replaces the first
  EXPECT_EQ(read(nested), prefs_to_json(prefs));
  EXPECT_EQ(load_prefs(nested).prefs, prefs);
  EXPECT_FALSE(fs::exists(nested.parent_path() / "prefs.json.tmp"));
  EXPECT_TRUE(log_.lines().empty());
}

// Each failed save names the file and the reason and leaves the previous file exactly as
// it was. Permissions cannot make a folder unwritable for root (or on Windows), so most
// failures are produced by occupying a name with a folder.
TEST_F(PrefsFile, FailedSaveNamesThePathAndKeepsTheOldFile) {
  struct Case {
    const char* name;
    std::function<void(const fs::path&)> block;
  };
  const Case cases[] = {
      {"temporary name occupied", [](const fs::path& p) { fs::create_directories(p.parent_path() / "prefs.json.tmp" / "x"); }},
      {"folder read-only", [](const fs::path& p) { fs::permissions(p.parent_path(), fs::perms::owner_read | fs::perms::owner_exec); }},
  };
  for (const Case& c : cases) {
    fs::permissions(dir_, fs::perms::owner_all);
    fs::remove_all(dir_ / "prefs.json.tmp");
    const std::string old_text = prefs_to_json(Preferences{});
    write(path_, old_text);
    c.block(path_);
    if (std::ofstream(dir_ / "probe")) {
      fs::remove(dir_ / "probe");
      if (std::string(c.name) == "folder read-only") continue;  // this user writes anywhere
    }
    Preferences changed;
    changed.paused = true;
    const Status saved = save_prefs(changed, path_);
    ASSERT_FALSE(saved.ok()) << c.name;
    EXPECT_TRUE(saved.error().starts_with(path_to_utf8(path_) + ": ")) << saved.error();
    EXPECT_GT(saved.error().size(), path_to_utf8(path_).size() + 2) << "with the reason";
    EXPECT_EQ(read(path_), old_text) << c.name;
    if (fs::exists(dir_ / "prefs.json.tmp")) {
      EXPECT_TRUE(fs::is_directory(dir_ / "prefs.json.tmp" / "x")) << "what is not ours is left alone";
    }
  }
  fs::permissions(dir_, fs::perms::owner_all);
}

TEST_F(PrefsFile, AFailedSaveIsLoggedAndShownUntilASaveWorksAgain) {
  PrefsStore store(path_);
  fs::create_directories(path_ / "occupied");
  store.request(Preferences{}, Clock::now());
  EXPECT_TRUE(store.unsaved());
  ASSERT_EQ(log_.lines().size(), 1u);
  EXPECT_TRUE(log_.lines()[0].starts_with("WARN nivora_app::prefs: não foi possível guardar as preferências: " +
                                          path_to_utf8(path_) + ": "))
      << log_.lines()[0];
  EXPECT_EQ(files_in_folder(), std::vector<std::string>{"prefs.json"}) << "no temporary left";
  fs::remove_all(path_);
  store.request(Preferences{}, Clock::now() + std::chrono::seconds(1));
  EXPECT_FALSE(store.unsaved());
}

TEST_F(PrefsFile, ABurstOfChangesIsWrittenAtMostEveryIntervalAndTheLastOneAlwaysLands) {
  const Clock::time_point start = Clock::now();
  auto with_effect = [](const char* effect) {
    Preferences prefs;
    prefs.effect = effect;
    return prefs;
  };
  {
    PrefsStore store(path_);
    store.request(with_effect("frost"), start);
    EXPECT_EQ(load_prefs(path_).prefs.effect, "frost") << "the first change is written at once";
    for (int i = 1; i < 1000; ++i) store.request(with_effect(i % 2 ? "tide" : "mist"), start + std::chrono::microseconds(i * 100));
    EXPECT_EQ(load_prefs(path_).prefs.effect, "frost") << "the burst waits";
    store.flush_due(start + MIN_SAVE_INTERVAL / 2);
    EXPECT_EQ(load_prefs(path_).prefs.effect, "frost");
    store.flush_due(start + MIN_SAVE_INTERVAL);
    EXPECT_EQ(load_prefs(path_).prefs.effect, "tide") << "then its newest record is written";
    EXPECT_FALSE(store.pending());
    store.request(with_effect("aurora"), start + MIN_SAVE_INTERVAL + std::chrono::milliseconds(1));
    EXPECT_TRUE(store.pending());
  }
  EXPECT_EQ(load_prefs(path_).prefs.effect, "aurora") << "a change still waiting is written at the end";
  EXPECT_TRUE(log_.lines().empty());
}

TEST_F(PrefsFile, TemporaryFileLeftByAnInterruptedSaveIsReplaced) {
  write(dir_ / "prefs.json.tmp", "half a save");
  ASSERT_TRUE(save_prefs(Preferences{}, path_).ok());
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
    EXPECT_TRUE(save_prefs(changed, path_).ok()) << kind;
    EXPECT_EQ(read(victim), "precious") << kind;
    EXPECT_EQ(load_prefs(path_).prefs, changed) << kind;
    EXPECT_FALSE(fs::exists(fs::symlink_status(dir_ / "prefs.json.tmp"))) << kind;
  }
  if (planted == 0) GTEST_SKIP() << "no kind of link can be made here";
}

#ifdef __linux__
// A full disk: a tmpfs of a few KiB, filled up. Mounting needs the right to (root in CI).
TEST_F(PrefsFile, AFullDiskFailsTheSaveWithItsReasonAndKeepsTheOldFile) {
  const fs::path mount_point = dir_ / "small-disk";
  fs::create_directories(mount_point);
  if (::mount("tmpfs", mount_point.c_str(), "tmpfs", 0, "size=16k") != 0)
    GTEST_SKIP() << "cannot mount a small tmpfs here: " << std::strerror(errno);
  const fs::path prefs = mount_point / "prefs.json";
  const std::string old_text = prefs_to_json(Preferences{});
  write(prefs, old_text);
  {
    std::ofstream filler(mount_point / "filler", std::ios::binary);
    const std::string block(1024, 'x');
    for (int i = 0; i < 64 && filler; ++i) filler << block << std::flush;
  }
  Preferences changed;
  changed.effect = "mist";
  const Status saved = save_prefs(changed, prefs);
  ASSERT_FALSE(saved.ok());
  EXPECT_NE(saved.error().find(std::strerror(ENOSPC)), std::string::npos) << saved.error();
  EXPECT_EQ(read(prefs), old_text);
  EXPECT_FALSE(fs::exists(mount_point / "prefs.json.tmp"));
  ::umount(mount_point.c_str());
}
#endif

TEST(PrefsPath, IsInTheRoamingAppFolder) {
  const auto path = prefs_path();
  ASSERT_TRUE(path.has_value());
  EXPECT_EQ(path->filename(), "prefs.json");
  EXPECT_EQ(path->parent_path().filename(), "Nivora App");
  EXPECT_TRUE(path->is_absolute());
}

}  // namespace
}  // namespace nivora
