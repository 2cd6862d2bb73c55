#include "nivora/platform/win32/run_value.h"

#include <windows.h>

#include <gtest/gtest.h>

namespace nivora::platform::win32 {
namespace {

// A key of the test's own, so the real Run key is never touched.
constexpr const wchar_t* TEST_KEY = L"Software\\NivoraAppTests\\Run";

class RunValueTest : public testing::Test {
protected:
  void SetUp() override { RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\NivoraAppTests"); }
  void TearDown() override { RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\NivoraAppTests"); }
  RunValue value{TEST_KEY, L"Nivora App"};
};

TEST_F(RunValueTest, WritesReadsAndRemovesTheQuotedPath) {
  const std::wstring command = quoted_command(L"C:\\Program Files\\Nivora App\\Nivora App.exe");
  EXPECT_EQ(command, L"\"C:\\Program Files\\Nivora App\\Nivora App.exe\"");

  EXPECT_FALSE(value.present());
  EXPECT_TRUE(value.write(command).ok());  // creates the missing key
  EXPECT_TRUE(value.present());
  EXPECT_EQ(value.text(), command);

  EXPECT_TRUE(value.remove().ok());
  EXPECT_FALSE(value.present());
  // Removing what is not there is not an error, with or without the key.
  EXPECT_TRUE(value.remove().ok());
  RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\NivoraAppTests");
  EXPECT_TRUE(value.remove().ok());
}

TEST_F(RunValueTest, AnyValueTypeCountsAsPresent) {
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, TEST_KEY, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  const DWORD number = 1;
  RegSetValueExW(key, L"Nivora App", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&number), sizeof number);
  RegCloseKey(key);
  EXPECT_TRUE(value.present());
  EXPECT_EQ(value.text(), std::nullopt);
}

TEST(RunningExecutable, IsThisTestProgram) {
  const Result<std::filesystem::path> found = running_executable();
  ASSERT_TRUE(found.ok()) << found.error();
  const std::filesystem::path* path = &found.value();
  EXPECT_EQ(path->filename(), L"nivora-platform-win32-tests.exe");
  EXPECT_TRUE(path->is_absolute());
}

}  // namespace
}  // namespace nivora::platform::win32
