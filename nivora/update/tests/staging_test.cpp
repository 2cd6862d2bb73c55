#include <gtest/gtest.h>

#include <filesystem>

#include "nivora/common/files.h"
#include "nivora/update/staging.h"
#include "test_support.h"

namespace nivora::update {
namespace {

namespace fs = std::filesystem;
using testing::TemporaryFolder;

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
};

TEST_F(ReadyRecord, WrittenCompactInMemberOrder) {
  const Ready record{"0.2.0", utf8_to_path("C:\\Users\\ana\\Nivora App\\Nivora App.exe"), true};
  ASSERT_EQ(write_ready(temp.path(), record), std::nullopt);
  EXPECT_EQ(testing::read_text(temp.path() / "ready.json"),
            R"({"version":"0.2.0","path":"C:\\Users\\ana\\Nivora App\\Nivora App.exe","attempted":true})");
}

TEST_F(ReadyRecord, ReadBackWithAttemptedFalseWhenAbsent) {
  write_record(R"({"path":")" + staged_json() + R"(","version":"0.2.0","note":1})");
  const auto record = read_ready(temp.path());
  ASSERT_TRUE(record);
  EXPECT_EQ(record->version, "0.2.0");
  EXPECT_EQ(record->path, staged);
  EXPECT_FALSE(record->attempted);

  ASSERT_EQ(write_ready(temp.path(), Ready{"0.2.0", staged, true}), std::nullopt);
  EXPECT_TRUE(read_ready(temp.path())->attempted);
}

TEST(ReadyRecordFolder, RoundTripsUnderANonAsciiDataFolder) {
  // User names such as "José" end up in the local data folder's path.
  const TemporaryFolder temp;
  const fs::path staging = temp.path() / utf8_to_path("Jos\xc3\xa9 \xe6\x97\xa5\xe6\x9c\xac") / "updates";
  const fs::path staged = staging / "0.2.0" / "Nivora App.exe";
  fs::create_directories(staged.parent_path());
  testing::write_text(staged, "exe");

  ASSERT_EQ(write_ready(staging, Ready{"0.2.0", staged, false}), std::nullopt);
  const auto record = read_ready(staging);
  ASSERT_TRUE(record);
  EXPECT_EQ(record->path, staged);
}

TEST_F(ReadyRecord, UnusableRecordsReadAsNone) {
  const std::string path = staged_json();
  for (const std::string& json : std::vector<std::string>{
           R"({"version":"0.1.0","path":")" + path + R"("})",                          // not newer
           R"({"version":"0.2.0","path":")" + path + R"(.gone"})",                     // nothing at the path
           R"({"version":"0.2.0","version":"0.3.0","path":")" + path + R"("})",       // duplicated
           R"({"version":"0.2.0","path":")" + path + R"(","attempted":"yes"})",       // mistyped
           std::string(R"({"version":"0.2.0"})"),                                     // missing path
           std::string("{\"version\":\"0.2.0\xff\",\"path\":\"") + path + "\"}",      // not UTF-8
       }) {
    write_record(json);
    EXPECT_FALSE(read_ready(temp.path())) << json;
  }
  fs::remove(temp.path() / "ready.json");
  EXPECT_FALSE(read_ready(temp.path()));
  EXPECT_FALSE(read_ready(std::nullopt));
}

TEST_F(ReadyRecord, WriteFailuresAreReported) {
  EXPECT_EQ(write_ready(std::nullopt, Ready{"0.2.0", staged, false}), "sem pasta de dados");
  EXPECT_TRUE(write_ready(temp.path() / "missing", Ready{"0.2.0", staged, false}).has_value());
#ifdef _WIN32
  const fs::path not_unicode(std::wstring(L"C:\\x\xD800.exe"));
#else
  const fs::path not_unicode("/tmp/x\xff.exe");
#endif
  EXPECT_EQ(write_ready(temp.path(), Ready{"0.2.0", not_unicode, false}), "path contains invalid UTF-8 characters");
  EXPECT_FALSE(fs::exists(temp.path() / "ready.json"));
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
