#include "write_file.h"

#include <string>

#include "nivora/common/files.h"

#ifdef _WIN32
#include <windows.h>

#include <algorithm>
#else
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>
#endif

namespace nivora {

#ifdef _WIN32

namespace {

Error last_error() { return fail(system_error_text(static_cast<int>(GetLastError())), ErrorCode::io); }

}  // namespace

Status write_file_durably(const std::filesystem::path& path, std::string_view bytes) {
  // CREATE_NEW with FILE_FLAG_OPEN_REPARSE_POINT: a link at the path counts as an
  // existing file instead of being followed to its target.
  const HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                  FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (file == INVALID_HANDLE_VALUE) return last_error();
  Status outcome = Done{};  // the first failure; the handle is closed either way
  while (!bytes.empty() && outcome.ok()) {
    DWORD written = 0;
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 30));
    if (!WriteFile(file, bytes.data(), chunk, &written, nullptr)) outcome = last_error();
    bytes.remove_prefix(written);
  }
  if (outcome.ok() && !FlushFileBuffers(file)) outcome = last_error();
  if (!CloseHandle(file) && outcome.ok()) outcome = last_error();
  return outcome;
}

#else

namespace {

Error last_error() { return fail(system_error_text(errno), ErrorCode::io); }

}  // namespace

Status write_file_durably(const std::filesystem::path& path, std::string_view bytes) {
  // O_EXCL: a link at the path is an existing file, never followed to its target.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd < 0) return last_error();
  Status outcome = Done{};  // the first failure; the descriptor is closed either way
  while (!bytes.empty() && outcome.ok()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno != EINTR) outcome = last_error();
      continue;
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  if (outcome.ok() && ::fsync(fd) != 0) outcome = last_error();
  if (::close(fd) != 0 && outcome.ok()) outcome = last_error();
  return outcome;
}

#endif

}  // namespace nivora
