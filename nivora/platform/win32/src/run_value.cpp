#include "nivora/platform/win32/run_value.h"

#include <windows.h>

#include <utility>
#include <vector>

#include "nivora/base/win32_text.h"

namespace nivora::platform::win32 {

namespace {

// A registry key opened for the lifetime of one operation.
class OpenKey {
public:
  OpenKey() = default;
  ~OpenKey() {
    if (key_) RegCloseKey(key_);
  }
  OpenKey(const OpenKey&) = delete;
  OpenKey& operator=(const OpenKey&) = delete;
  HKEY* out() { return &key_; }
  HKEY get() const { return key_; }

private:
  HKEY key_ = nullptr;
};

Error registry_error(LSTATUS status) { return fail(nivora::win32::system_message(static_cast<unsigned long>(status))); }

// Long paths: the buffer grows until the whole path fits.
constexpr DWORD INITIAL_PATH_UNITS = MAX_PATH;
constexpr DWORD MAX_PATH_UNITS = 32768;

}  // namespace

RunValue::RunValue(std::wstring key_path, std::wstring value_name)
    : key_path_(std::move(key_path)), value_name_(std::move(value_name)) {}

bool RunValue::present() const {
  OpenKey key;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, key_path_.c_str(), 0, KEY_QUERY_VALUE, key.out()) != ERROR_SUCCESS)
    return false;
  return RegQueryValueExW(key.get(), value_name_.c_str(), nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS;
}

std::optional<std::wstring> RunValue::text() const {
  DWORD bytes = 0;
  if (RegGetValueW(HKEY_CURRENT_USER, key_path_.c_str(), value_name_.c_str(), RRF_RT_REG_SZ, nullptr, nullptr,
                   &bytes) != ERROR_SUCCESS)
    return std::nullopt;
  std::wstring data(bytes / sizeof(wchar_t), L'\0');
  if (RegGetValueW(HKEY_CURRENT_USER, key_path_.c_str(), value_name_.c_str(), RRF_RT_REG_SZ, nullptr, data.data(),
                   &bytes) != ERROR_SUCCESS)
    return std::nullopt;
  data.resize(bytes / sizeof(wchar_t));
  while (!data.empty() && data.back() == L'\0') data.pop_back();
  return data;
}

Status RunValue::write(const std::wstring& data) const {
  OpenKey key;
  LSTATUS status = RegCreateKeyExW(HKEY_CURRENT_USER, key_path_.c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr,
                                   key.out(), nullptr);
  if (status != ERROR_SUCCESS) return registry_error(status);
  // REG_SZ data includes its terminating zero.
  const auto bytes = static_cast<DWORD>((data.size() + 1) * sizeof(wchar_t));
  status = RegSetValueExW(key.get(), value_name_.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(data.c_str()),
                          bytes);
  if (status != ERROR_SUCCESS) return registry_error(status);
  return Done{};
}

Status RunValue::remove() const {
  OpenKey key;
  LSTATUS status = RegOpenKeyExW(HKEY_CURRENT_USER, key_path_.c_str(), 0, KEY_SET_VALUE, key.out());
  if (status == ERROR_FILE_NOT_FOUND) return Done{};
  if (status != ERROR_SUCCESS) return registry_error(status);
  status = RegDeleteValueW(key.get(), value_name_.c_str());
  if (status != ERROR_SUCCESS && status != ERROR_FILE_NOT_FOUND) return registry_error(status);
  return Done{};
}

Result<std::filesystem::path> running_executable() {
  std::vector<wchar_t> buffer(INITIAL_PATH_UNITS);
  for (;;) {
    const DWORD length = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (length == 0) return fail(nivora::win32::last_error_message());
    if (length < buffer.size()) return std::filesystem::path(std::wstring(buffer.data(), length));
    if (buffer.size() >= MAX_PATH_UNITS) return fail(nivora::win32::system_message(ERROR_INSUFFICIENT_BUFFER));
    buffer.resize(buffer.size() * 2);
  }
}

std::wstring quoted_command(const std::filesystem::path& executable) {
  return L"\"" + executable.wstring() + L"\"";
}

}  // namespace nivora::platform::win32
