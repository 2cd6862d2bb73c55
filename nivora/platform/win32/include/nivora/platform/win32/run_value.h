// A per-user registry value that starts a program at logon.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "nivora/base/result.h"

namespace nivora::platform::win32 {

inline constexpr const wchar_t* RUN_KEY_PATH = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";
inline constexpr const wchar_t* RUN_VALUE_NAME = L"Nivora App";

// One value under HKEY_CURRENT_USER.
class RunValue {
public:
  RunValue(std::wstring key_path, std::wstring value_name);

  // The value exists (any type, any data). A key that cannot be opened counts as
  // no value.
  bool present() const;
  // The data when the value is a string.
  std::optional<std::wstring> text() const;
  // Writes `data` as REG_SZ, creating the key when it is missing.
  Status write(const std::wstring& data) const;
  // Deletes the value; a missing value or key is not an error.
  Status remove() const;

private:
  std::wstring key_path_;
  std::wstring value_name_;
};

// The running executable's full path.
Result<std::filesystem::path> running_executable();

// The command line that starts `executable`: its path in double quotes.
std::wstring quoted_command(const std::filesystem::path& executable);

}  // namespace nivora::platform::win32
