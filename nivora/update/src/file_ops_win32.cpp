/*
 * Win32 side of the file and process operations. Each file object holds a HANDLE from CreateFileW,
 * null when nothing is open. Failures take their text from GetLastError through system_error_text.
 * Reads and writes are capped at 1 << 30 bytes per call because the system calls take DWORD
 * lengths. move_file refuses to replace an existing target, and start_detached builds a quoted
 * command line, then drops the child's handles without waiting for it.
 */
#include <windows.h>

#include <algorithm>
#include <vector>

#include "file_ops.h"
#include "nivora/common/files.h"

namespace nivora::update {
namespace {

// GetLastError only holds the failing call's code until the next call, so this runs right after
// each failure.
Error last_error() { return fail(system_error_text(static_cast<int>(GetLastError())), ErrorCode::io); }

}  // namespace

std::string filesystem_error_text(const std::error_code& error) {
  // System-category values are Win32 codes and get the same text as the other failures here.
  // Errors from other categories use their own message.
  if (error.category() == std::system_category()) return system_error_text(error.value());
  return error.message();
}

OutputFile::~OutputFile() {
  if (handle_) CloseHandle(handle_);
}

Status OutputFile::create(const std::filesystem::path& path) {
  // CREATE_ALWAYS empties an existing file. While it is open, others may still read it, delete it
  // or rename it.
  HANDLE handle = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return last_error();
  handle_ = handle;
  return Done{};
}

Status OutputFile::create_new(const std::filesystem::path& path) {
  // With FILE_FLAG_OPEN_REPARSE_POINT a link at the path counts as existing
  // instead of being resolved to its target.
  HANDLE handle = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, CREATE_NEW,
                              FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return last_error();
  handle_ = handle;
  return Done{};
}

Status OutputFile::sync() {
  if (!FlushFileBuffers(handle_)) return last_error();
  return Done{};
}

Status OutputFile::write(std::span<const std::uint8_t> bytes) {
  while (!bytes.empty()) {
    // 1 << 30 is 1,073,741,824, which fits a DWORD, so a 3 GiB span takes three WriteFile calls.
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 30));
    DWORD written = 0;
    if (!WriteFile(handle_, bytes.data(), chunk, &written, nullptr)) return last_error();
    // Advances by what WriteFile reports, so a partial write is resumed on the next pass.
    bytes = bytes.subspan(written);
  }
  return Done{};
}

Status OutputFile::close() {
  HANDLE handle = handle_;
  // Cleared before CloseHandle, so the destructor never closes the handle twice, even when closing
  // fails.
  handle_ = nullptr;
  if (!CloseHandle(handle)) return last_error();
  return Done{};
}

InputFile::~InputFile() {
  if (handle_) CloseHandle(handle_);
}

Status InputFile::open(const std::filesystem::path& path) {
  // OPEN_EXISTING fails when the file is missing. Sharing read only means other openers may read
  // it but not write or delete it while it is open.
  HANDLE handle = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return last_error();
  handle_ = handle;
  return Done{};
}

Result<std::size_t> InputFile::read(std::span<std::uint8_t> buffer) {
  DWORD read = 0;
  const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(buffer.size(), 1u << 30));
  if (!ReadFile(handle_, buffer.data(), chunk, &read, nullptr)) return last_error();
  // A synchronous ReadFile at end of file succeeds with 0 bytes, which callers take as the end.
  return std::size_t{read};
}

Status move_file(const std::filesystem::path& from, const std::filesystem::path& to) {
  // Windows lets a running executable be renamed within its folder, not replaced.
  if (!MoveFileExW(from.c_str(), to.c_str(), 0)) return last_error();
  return Done{};
}

// DeleteFileW fails on a directory, so a folder is never removed.
bool delete_file(const std::filesystem::path& path) { return DeleteFileW(path.c_str()) != 0; }

std::optional<std::filesystem::path> running_executable_path() {
  std::vector<wchar_t> buffer(MAX_PATH);
  while (true) {
    // The returned length excludes the terminator. A length that fills the whole buffer means the
    // name may have been cut short.
    const DWORD length = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (length == 0) return std::nullopt;
    if (length < buffer.size()) return std::filesystem::path(std::wstring(buffer.data(), length));
    // Doubling runs 260, 520, and so on up to 33280 characters. A name still filling that buffer
    // gives no path at all.
    if (buffer.size() >= 32768) return std::nullopt;
    buffer.resize(buffer.size() * 2);
  }
}

Status start_detached(const std::filesystem::path& program, const std::string& argument) {
  // The program path is quoted; the argument carries no quotes or spaces.
  std::wstring command_line = L"\"" + program.native() + L"\" " + utf8_to_path(argument).native();
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION process{};
  // FALSE means no handles are inherited. The null environment and folder make the child use this
  // process's own.
  if (!CreateProcessW(program.c_str(), command_line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                      &process))
    return last_error();
  // Both handles are closed at once. The child keeps running and nothing waits for it.
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return Done{};
}

}  // namespace nivora::update
