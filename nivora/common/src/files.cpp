/*
 * Converts between paths and UTF-8 text, formats system error codes and replaces one file by
 * another in one step, with a Windows and a POSIX branch chosen at compile time.
 */
#include "nivora/common/files.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#ifdef _WIN32
#include <windows.h>

#include "nivora/base/win32_text.h"
#endif

namespace nivora {

std::string path_to_utf8(const std::filesystem::path& path) {
  // u8string yields the path's UTF-8 bytes as char8_t; they are copied byte for byte into a plain
  // string.
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

std::filesystem::path utf8_to_path(const std::string& text) {
  return std::filesystem::path(std::u8string(text.begin(), text.end()));
}

#ifdef _WIN32

std::string system_error_text(int code) { return win32::system_message(static_cast<unsigned long>(code)); }

Status replace_file(const std::filesystem::path& from, const std::filesystem::path& to) {
  // REPLACE_EXISTING lets the move overwrite `to`; WRITE_THROUGH makes the call return only after
  // the move has been flushed to disk.
  if (MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) return Done{};
  return fail(system_error_text(static_cast<int>(GetLastError())), ErrorCode::io);
}

#else

std::string system_error_text(int code) {
  // For ENOENT on Linux this gives "No such file or directory (os error 2)".
  return std::string(std::strerror(code)) + " (os error " + std::to_string(code) + ")";
}

Status replace_file(const std::filesystem::path& from, const std::filesystem::path& to) {
  // rename replaces an existing `to` in one step when both names are on the same file system.
  if (std::rename(from.c_str(), to.c_str()) == 0) return Done{};
  return fail(system_error_text(errno), ErrorCode::io);
}

#endif

}  // namespace nivora
