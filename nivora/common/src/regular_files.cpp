// Reading and creating regular files without trusting what sits at their names.
#include <cerrno>
#include <string>

#include "nivora/common/files.h"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace nivora {
namespace {

// Error texts shared by both platforms; every refusal of a kind of file is reported as
// invalid_input.
constexpr const char* NOT_REGULAR = "não é um ficheiro normal";
constexpr const char* IS_LINK = "é uma ligação simbólica";

// An oversized file is reported as invalid_input, the same kind as every other refused file.
Error too_large(std::uintmax_t max_bytes) {
  return fail("ficheiro com mais de " + std::to_string(max_bytes) + " bytes", ErrorCode::invalid_input);
}

#ifdef _WIN32

// Owns a Windows handle and closes it on scope exit unless release() hands it on.
// INVALID_HANDLE_VALUE marks no handle, which is also what a failed CreateFileW returns, so a
// failed open is never closed.
class Handle {
public:
  explicit Handle(HANDLE handle) : handle_(handle) {}
  ~Handle() {
    if (handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
  }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  HANDLE get() const { return handle_; }
  HANDLE release() {
    const HANDLE handle = handle_;
    handle_ = INVALID_HANDLE_VALUE;
    return handle;
  }

private:
  HANDLE handle_;
};

// Only a missing file or folder becomes not_found; every other Windows error is io, carrying the
// system's text.
Error last_error(DWORD code) {
  const ErrorCode kind =
      code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND ? ErrorCode::not_found : ErrorCode::io;
  return fail(system_error_text(static_cast<int>(code)), kind);
}

// Disk files only: pipes, consoles and other devices are refused.
Status check_regular(HANDLE file) {
  // FILE_TYPE_DISK excludes pipes, consoles and character devices before any attribute is read.
  if (GetFileType(file) != FILE_TYPE_DISK) return fail(NOT_REGULAR, ErrorCode::invalid_input);
  BY_HANDLE_FILE_INFORMATION info{};
  if (!GetFileInformationByHandle(file, &info)) return last_error(GetLastError());
  // With FILE_FLAG_OPEN_REPARSE_POINT the handle is the link itself, so its reparse attribute
  // shows that a link sat at the name.
  if (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) return fail(IS_LINK, ErrorCode::invalid_input);
  if (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) return fail(NOT_REGULAR, ErrorCode::invalid_input);
  return Done{};
}

#else

// Maps the errno values the opens below can produce. ELOOP is what O_NOFOLLOW gives for a symbolic
// link at the final name, EISDIR comes from opening a directory for writing, and ENXIO comes from
// opening a FIFO write-only with no reader.
Error errno_error(int code) {
  if (code == ENOENT) return fail(system_error_text(code), ErrorCode::not_found);
  if (code == ELOOP) return fail(IS_LINK, ErrorCode::invalid_input);
  if (code == EISDIR || code == ENXIO) return fail(NOT_REGULAR, ErrorCode::invalid_input);
  return fail(system_error_text(code), ErrorCode::io);
}

// Owns a file descriptor and closes it on scope exit unless release() hands it on; -1 marks none,
// which is also what a failed open returns.
class Descriptor {
public:
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const { return fd_; }
  int release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
  }

private:
  int fd_;
};

Result<std::uintmax_t> regular_file_size(int fd) {
  struct stat info {};
  // fstat on the open descriptor checks the very file that was opened, not whatever the name may
  // point to later.
  if (::fstat(fd, &info) != 0) return errno_error(errno);
  // Refuses directories, FIFOs and devices, including a device reached through a followed link
  // such as /dev/zero.
  if (!S_ISREG(info.st_mode)) return fail(NOT_REGULAR, ErrorCode::invalid_input);
  return static_cast<std::uintmax_t>(info.st_size);
}

#endif

}  // namespace

#ifdef _WIN32

Result<std::string> read_regular_file(const std::filesystem::path& path, std::uintmax_t max_bytes) {
  // Without FILE_FLAG_BACKUP_SEMANTICS a directory does not open at all.
  Handle file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                          nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (file.get() == INVALID_HANDLE_VALUE) return last_error(GetLastError());
  // Pipes and devices are refused before any read, so nothing can block or stream forever.
  if (GetFileType(file.get()) != FILE_TYPE_DISK) return fail(NOT_REGULAR, ErrorCode::invalid_input);
  LARGE_INTEGER size{};
  if (!GetFileSizeEx(file.get(), &size)) return last_error(GetLastError());
  // A file already over the cap is refused without reading any of it.
  if (static_cast<std::uintmax_t>(size.QuadPart) > max_bytes) return too_large(max_bytes);
  // The buffer is one byte larger than the cap, so a file that grew past the cap fills it and is
  // caught below. With the 256 KiB cap the buffer holds 262145 bytes, and filling it all gives
  // 262145 > 262144.
  std::string text(static_cast<std::size_t>(max_bytes) + 1, '\0');
  std::size_t filled = 0;
  while (filled < text.size()) {
    DWORD got = 0;
    if (!ReadFile(file.get(), text.data() + filled, static_cast<DWORD>(text.size() - filled), &got, nullptr))
      return last_error(GetLastError());
    // Zero bytes read means the end of the file.
    if (got == 0) break;
    filled += got;
  }
  // The file may have grown since its size was read.
  if (filled > max_bytes) return too_large(max_bytes);
  // Shrinks the buffer to the bytes actually read, so a file that shrank since its size was taken
  // is returned as it now is.
  text.resize(filled);
  return text;
}

Result<FileHandle> open_regular_file_for_writing(const std::filesystem::path& path, WriteMode mode) {
  // FILE_APPEND_DATA without plain write access makes the system put every write at the end of the
  // file.
  const DWORD access = mode == WriteMode::append ? FILE_APPEND_DATA : GENERIC_WRITE;
  // FILE_FLAG_OPEN_REPARSE_POINT opens a link itself, which check_regular then refuses.
  Handle file(CreateFileW(path.c_str(), access | SYNCHRONIZE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                          OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  if (file.get() == INVALID_HANDLE_VALUE) return last_error(GetLastError());
  // The link, directory and device checks run before anything is written or truncated.
  if (Status regular = check_regular(file.get()); !regular.ok()) return regular.failure();
  // Right after opening, the file position is at zero, so SetEndOfFile empties an existing file,
  // and only once it is known to be regular.
  if (mode == WriteMode::truncate && !SetEndOfFile(file.get())) return last_error(GetLastError());
  // On success the CRT descriptor owns the handle, so `file` gives it up just after; on failure
  // `file` still closes it.
  const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(file.get()), mode == WriteMode::append ? _O_APPEND : 0);
  if (fd < 0) return fail("_open_osfhandle falhou", ErrorCode::io);
  file.release();
  std::FILE* stream = _fdopen(fd, mode == WriteMode::append ? "ab" : "wb");
  if (stream == nullptr) {
    // errno is saved before _close can change it; closing the descriptor also closes the handle.
    const int code = errno;
    _close(fd);
    return fail(std::string("_fdopen: ") + std::to_string(code), ErrorCode::io);
  }
  return FileHandle(stream);
}

#else

Result<std::string> read_regular_file(const std::filesystem::path& path, std::uintmax_t max_bytes) {
  // O_NONBLOCK: opening a FIFO must not wait for a writer; it is refused just below.
  Descriptor fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
  // A symbolic link at the name is followed here, so reading a link to a regular file returns that
  // file's content.
  if (fd.get() < 0) return errno_error(errno);
  const Result<std::uintmax_t> size = regular_file_size(fd.get());
  if (!size.ok()) return size.failure();
  if (size.value() > max_bytes) return too_large(max_bytes);
  // As on Windows, one spare byte detects a file that grew past the cap while it was being read.
  std::string text(static_cast<std::size_t>(max_bytes) + 1, '\0');
  std::size_t filled = 0;
  while (filled < text.size()) {
    const ssize_t got = ::read(fd.get(), text.data() + filled, text.size() - filled);
    if (got < 0) {
      // A read interrupted by a signal before any data arrived is retried.
      if (errno == EINTR) continue;
      return errno_error(errno);
    }
    if (got == 0) break;
    filled += static_cast<std::size_t>(got);
  }
  // The file may have grown since its size was read.
  if (filled > max_bytes) return too_large(max_bytes);
  text.resize(filled);
  return text;
}

Result<FileHandle> open_regular_file_for_writing(const std::filesystem::path& path, WriteMode mode) {
  // No O_TRUNC: nothing is changed before the file is known to be a regular one.
  const int flags = O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY |
                    (mode == WriteMode::append ? O_APPEND : 0);
  // O_NOFOLLOW refuses a symbolic link at the final name with ELOOP, and O_NONBLOCK keeps the open
  // of a FIFO from waiting for a reader. A new file gets mode 0644, less the umask.
  Descriptor fd(::open(path.c_str(), flags, 0644));
  if (fd.get() < 0) return errno_error(errno);
  // Only the regularity check matters here; the size itself is not used.
  if (const Result<std::uintmax_t> size = regular_file_size(fd.get()); !size.ok()) return size.failure();
  const int status = ::fcntl(fd.get(), F_GETFL);
  // Once the file is known to be regular, O_NONBLOCK is cleared so the stream writes in ordinary
  // blocking mode.
  if (status < 0 || ::fcntl(fd.get(), F_SETFL, status & ~O_NONBLOCK) != 0) return errno_error(errno);
  // Truncation happens only after the check, so a refused file is never emptied.
  if (mode == WriteMode::truncate && ::ftruncate(fd.get(), 0) != 0) return errno_error(errno);
  std::FILE* stream = ::fdopen(fd.get(), mode == WriteMode::append ? "ab" : "wb");
  // When fdopen fails it has not taken the descriptor, so `fd` still closes it; on success the
  // stream owns the descriptor and `fd` gives it up.
  if (stream == nullptr) return errno_error(errno);
  fd.release();
  return FileHandle(stream);
}

#endif

}  // namespace nivora
