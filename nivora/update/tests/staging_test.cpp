#include <gtest/gtest.h>

#include <filesystem>

#include "nivora/common/files.h"
#include "nivora/update/staging.h"
#include "test_support.h"

namespace nivora::update {
namespace {

namespace fs = std::filesystem;
using testing::TemporaryFolder;

std::string upper(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

class ReadyRecord : public ::testing::Test {
protected:
  void SetUp() override {
    fs::create_directories(staged.parent_path());
    testing::write_text(staged, "exe");
  }
  void write_record(const std::string& json) { testing::write_text(temp.path() / "ready.json", json); }
  std::string staged_json() const {
    std::string escaped;
    for (const char c : path_to_utf8(staged)) escaped += c == '\\' ? std::string("\\\\") : std::string(1, c);
    return escaped;
  }

  TemporaryFolder temp;
  fs::path staged = temp.path() / "0.2.0" / "Nivora App.exe";
  const std::string DIGEST = testing::sha256_hex("exe");
};

TEST_F(ReadyRecord, WrittenCompactInMemberOrder) {
  const Ready record{"0.2.0", utf8_to_path("C:\\Users\\ana\\Nivora App\\Nivora App.exe"), true, DIGEST};
  ASSERT_TRUE(testing::succeeded(write_ready(temp.path(), record)));
  EXPECT_EQ(testing::read_text(temp.path() / "ready.json"),
            R"({"version":"0.2.0","path":"C:\\Users\\ana\\Nivora App\\Nivora App.exe","attempted":true,"sha256":")" +
                DIGEST + R"("})");
  EXPECT_FALSE(fs::exists(temp.path() / "ready.json.tmp"));
}

TEST_F(ReadyRecord, ReadBackWithAttemptedFalseWhenAbsent) {
  write_record(R"({"path":")" + staged_json() + R"(","version":"0.2.0","note":1,"sha256":")" + DIGEST + R"("})");
  const auto record = read_ready(temp.path());
  ASSERT_TRUE(record);
  EXPECT_EQ(record->version, "0.2.0");
  EXPECT_EQ(record->path, staged);
  EXPECT_FALSE(record->attempted);

  ASSERT_TRUE(testing::succeeded(write_ready(temp.path(), Ready{"0.2.0", staged, true, DIGEST})));
  EXPECT_TRUE(read_ready(temp.path())->attempted);
  EXPECT_EQ(read_ready(temp.path())->sha256, DIGEST);
}

TEST(ReadyRecordFolder, RoundTripsUnderANonAsciiDataFolder) {
  // User names such as "José" end up in the local data folder's path.
  const TemporaryFolder temp;
  const fs::path staging = temp.path() / utf8_to_path("Jos\xc3\xa9 \xe6\x97\xa5\xe6\x9c\xac") / "updates";
  const fs::path staged = staging / "0.2.0" / "Nivora App.exe";
  fs::create_directories(staged.parent_path());
  testing::write_text(staged, "exe");

  ASSERT_TRUE(testing::succeeded(write_ready(staging, Ready{"0.2.0", staged, false, testing::sha256_hex("exe")})));
  const auto record = read_ready(staging);
  ASSERT_TRUE(record);
  EXPECT_EQ(record->path, staged);
}

TEST_F(ReadyRecord, UnusableRecordsReadAsNone) {
  const std::string path = staged_json();
  const std::string digest = R"(,"sha256":")" + DIGEST + R"(")";
  // Files that exist but are not the staged executable of the record's version.
  testing::write_text(temp.path() / "elsewhere.exe", "exe");
  fs::create_directories(temp.path() / "0.3.0");
  testing::write_text(temp.path() / "0.3.0" / "Nivora App.exe", "exe");
  std::string escaped_elsewhere = path;
  escaped_elsewhere.replace(escaped_elsewhere.rfind("0.2.0"), std::string::npos, "elsewhere.exe");
  std::string escaped_other_version = path;
  escaped_other_version.replace(escaped_other_version.rfind("0.2.0"), 5, "0.3.0");
  const struct {
    const char* name;
    std::string json;
  } cases[] = {
      {"not newer", R"({"version":"0.1.0","path":")" + path + R"(")" + digest + "}"},
      {"nothing at the path", R"({"version":"0.2.0","path":")" + path + R"(.gone")" + digest + "}"},
      {"duplicated", R"({"version":"0.2.0","version":"0.3.0","path":")" + path + R"(")" + digest + "}"},
      {"mistyped", R"({"version":"0.2.0","path":")" + path + R"(","attempted":"yes")" + digest + "}"},
      {"missing path", R"({"version":"0.2.0")" + digest + "}"},
      {"not UTF-8", "{\"version\":\"0.2.0\xff\",\"path\":\"" + path + "\"" + digest + "}"},
      {"written before digests", R"({"version":"0.2.0","path":")" + path + R"(","attempted":false})"},
      {"digest in capitals", R"({"version":"0.2.0","path":")" + path + R"(","sha256":")" + upper(DIGEST) + R"("})"},
      {"digest too short", R"({"version":"0.2.0","path":")" + path + R"(","sha256":")" + DIGEST.substr(1) + R"("})"},
      {"digest not text", R"({"version":"0.2.0","path":")" + path + R"(","sha256":1})"},
      {"file outside the staging folder", R"({"version":"0.2.0","path":")" + escaped_elsewhere + R"(")" + digest + "}"},
      {"another version's file", R"({"version":"0.2.0","path":")" + escaped_other_version + R"(")" + digest + "}"},
      {"NUL after the object", R"({"version":"0.2.0","path":")" + path + R"(")" + digest + "}" + std::string(1, '\0')},
      {"NUL and more", R"({"version":"0.2.0","path":")" + path + R"(")" + digest + "}" + std::string(1, '\0') + "{}"},
      {"too long to be a record",
       R"({"version":"0.2.0","path":")" + path + R"(")" + digest + "}" + std::string(300'000, ' ')},
  };
  write_record(R"({"version":"0.2.0","path":")" + path + R"(")" + digest + "}");
  ASSERT_TRUE(read_ready(temp.path()));
  for (const auto& c : cases) {
    write_record(c.json);
    EXPECT_FALSE(read_ready(temp.path())) << c.name;
  }
  fs::remove(temp.path() / "ready.json");
  EXPECT_FALSE(read_ready(temp.path()));
  EXPECT_FALSE(read_ready(std::nullopt));
}

// Links planted where the record and its temporary file go, each to a file of its
// own; false when this system or user cannot make that kind of link.
using MakeLink = void (*)(const fs::path& target, const fs::path& link, std::error_code& error);
const struct {
  const char* kind;
  MakeLink make;
} LINK_KINDS[] = {
    {"symbolic", [](const fs::path& target, const fs::path& link, std::error_code& error) {
       fs::create_symlink(target, link, error);
     }},
    {"hard", [](const fs::path& target, const fs::path& link, std::error_code& error) {
       fs::create_hard_link(target, link, error);
     }},
};

TEST_F(ReadyRecord, LinksPlantedAtTheRecordAreReplacedNotFollowed) {
  int planted = 0;
  for (const auto& link : LINK_KINDS) {
    const fs::path victim = temp.path() / (std::string(link.kind) + "-victim.txt");
    const fs::path other_victim = temp.path() / (std::string(link.kind) + "-other-victim.txt");
    testing::write_text(victim, "precious");
    testing::write_text(other_victim, "precious too");
    std::error_code error;
    fs::remove(temp.path() / "ready.json", error);
    link.make(victim, temp.path() / "ready.json", error);
    if (!error) link.make(other_victim, temp.path() / "ready.json.tmp", error);
    if (error) continue;
    ++planted;

    ASSERT_TRUE(testing::succeeded(write_ready(temp.path(), Ready{"0.2.0", staged, false, DIGEST}))) << link.kind;

    EXPECT_EQ(testing::read_text(victim), "precious") << link.kind;
    EXPECT_EQ(testing::read_text(other_victim), "precious too") << link.kind;
    EXPECT_FALSE(fs::is_symlink(temp.path() / "ready.json")) << link.kind;
    EXPECT_FALSE(fs::exists(fs::symlink_status(temp.path() / "ready.json.tmp"))) << link.kind;
    EXPECT_EQ(read_ready(temp.path())->path, staged) << link.kind;
  }
  if (planted == 0) GTEST_SKIP() << "no kind of link can be made here";
}

TEST_F(ReadyRecord, WriteFailuresAreReported) {
  EXPECT_EQ(testing::failure_text(write_ready(std::nullopt, Ready{"0.2.0", staged, false})), "sem pasta de dados");
  EXPECT_FALSE(write_ready(temp.path() / "missing", Ready{"0.2.0", staged, false}).ok());
#ifdef _WIN32
  const fs::path not_unicode(std::wstring(L"C:\\x\xD800.exe"));
#else
  const fs::path not_unicode("/tmp/x\xff.exe");
#endif
  EXPECT_EQ(testing::failure_text(write_ready(temp.path(), Ready{"0.2.0", not_unicode, false})),
            "path contains invalid UTF-8 characters");
  EXPECT_FALSE(fs::exists(temp.path() / "ready.json"));
}

TEST(StagedExecutable, IsTheVersionsFolderUnderTheFixedName) {
  const fs::path staging = "updates";
  EXPECT_EQ(staged_executable_path(staging, "0.2.0"), staging / "0.2.0" / "Nivora App.exe");
  EXPECT_EQ(staged_executable_path(staging, "../0.2.0"), std::nullopt);
  EXPECT_EQ(staged_executable_path(staging, "0.2.0\xff"), std::nullopt);
}

TEST(StagingFolderName, OnlyPlainNamesInsideTheFolder) {
  for (const char* name : {"0.2.0", "v1.2.3-rc.1+build.5", "1.0 beta", "CONSOLE.1", "COM10", "versão"})
    EXPECT_TRUE(is_safe_folder_name(name)) << name;
  for (const char* name : {"", ".", "..", "a/b", "a\\b", "C:", "1:2", "1.0.", "1.0 ", "con", "CON.1", "Nul .2",
                           "aux.tar.gz", "COM1", "lpt9.1", "COM\xc2\xb9", "conin$", "a*b", "a?b", "a<b", "a\"b", "a|b",
                           "a\nb", "a\x7f" "b"})
    EXPECT_FALSE(is_safe_folder_name(name)) << name;
}

}  // namespace
}  // namespace nivora::update
