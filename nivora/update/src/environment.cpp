/*
 * Reads an environment variable as UTF-8 text, returning none for an unset variable or for a value
 * that is not valid Unicode. On Windows the wide-character API is read and the value converted,
 * and the conversion rejects unpaired surrogates. Elsewhere the raw bytes are checked as UTF-8.
 */
#include "environment.h"

#include <cstdlib>

#include "nivora/update/text.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace nivora::update {

#ifdef _WIN32

std::optional<std::string> environment_text(const char* name) {
  // Widens each byte unchanged, which spells the same name only for ASCII names.
  const std::wstring wide_name(name, name + std::char_traits<char>::length(name));
  SetLastError(ERROR_SUCCESS);
  DWORD needed = GetEnvironmentVariableW(wide_name.c_str(), nullptr, 0);
  // A zero size with any error other than not-found is read as an empty value.
  if (needed == 0) {
    if (GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
    return std::string();
  }
  std::wstring value(needed, L'\0');
  SetLastError(ERROR_SUCCESS);
  const DWORD length = GetEnvironmentVariableW(wide_name.c_str(), value.data(), needed);
  // A length not below the buffer size means the value grew between the two calls; it is then
  // treated as unreadable.
  if (length >= needed) return std::nullopt;
  // A set but empty variable asks for one character (its terminator) above and
  // then reads as 0 characters with no error; it is set, not absent.
  if (length == 0) return GetLastError() == ERROR_SUCCESS ? std::optional<std::string>(std::string()) : std::nullopt;
  value.resize(length);
  // The first conversion only measures the UTF-8 size; the second fills the sized buffer.
  const int bytes = WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, value.data(), static_cast<int>(length),
                                        nullptr, 0, nullptr, nullptr);
  if (bytes <= 0) return std::nullopt;  // unpaired surrogates
  std::string text(static_cast<std::size_t>(bytes), '\0');
  WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, value.data(), static_cast<int>(length), text.data(), bytes,
                      nullptr, nullptr);
  return text;
}

#else

std::optional<std::string> environment_text(const char* name) {
  const char* value = std::getenv(name);
  if (!value || !is_valid_utf8(value)) return std::nullopt;
  return std::string(value);
}

#endif

}  // namespace nivora::update
