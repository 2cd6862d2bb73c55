/*
 * POSIX side of the file and process operations, built on raw descriptors. Each file object owns
 * one descriptor, opened with O_CLOEXEC so spawned programs never inherit it; the destructor
 * closes it unless close() already took it. Every failure becomes an io error carrying
 * system_error_text of the errno value. Reads and writes retry when a signal interrupts them, and
 * writes loop until the whole span is gone. move_file checks for an existing target because rename
 * would silently replace it; start_detached spawns the program with this process's environment.
 */
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "file_ops.h"
#include "nivora/common/files.h"

// The process environment, handed to posix_spawn so the child inherits it unchanged.
extern char** environ;

namespace nivora::update {

namespace {

// Takes an errno value, or the error number that posix_spawn returns directly, and wraps its
// system text as an io failure.
Error system_failure(int code) { return fail(system_error_text(code), ErrorCode::io); }

}  // namespace

std::string filesystem_error_text(const std::error_code& error) { return system_error_text(error.value()); }

OutputFile::~OutputFile() {
  if (descriptor_ >= 0) ::close(descriptor_);
}

Status OutputFile::create(const std::filesystem::path& path) {
  // O_TRUNC empties an existing file, and the 0666 mode is narrowed by the process umask.
  descriptor_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (descriptor_ < 0) return system_failure(errno);
  return Done{};
}

Status OutputFile::create_new(const std::filesystem::path& path) {
  // With O_CREAT and O_EXCL, anything at the path fails with EEXIST, a symbolic link included.
  // O_NOFOLLOW keeps a link from being followed.
  descriptor_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (descriptor_ < 0) return system_failure(errno);
  return Done{};
}

Status OutputFile::sync() {
  if (::fsync(descriptor_) != 0) return system_failure(errno);
  return Done{};
}

Status OutputFile::write(std::span<const std::uint8_t> bytes) {
  while (!bytes.empty()) {
    // A short write is not an error: it reports fewer bytes than asked for, and the loop below
    // sends the rest.
    const ssize_t written = ::write(descriptor_, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return system_failure(errno);
    }
    // Drops what was written. For example, 100 bytes with 60 written leaves 40 for the next call.
    bytes = bytes.subspan(static_cast<std::size_t>(written));
  }
  return Done{};
}

Status OutputFile::close() {
  const int descriptor = descriptor_;
  // Cleared before closing, so the destructor never closes the descriptor a second time, even when
  // ::close fails.
  descriptor_ = -1;
  if (::close(descriptor) != 0) return system_failure(errno);
  return Done{};
}

InputFile::~InputFile() {
  if (descriptor_ >= 0) ::close(descriptor_);
}

Status InputFile::open(const std::filesystem::path& path) {
  descriptor_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (descriptor_ < 0) return system_failure(errno);
  return Done{};
}

Result<std::size_t> InputFile::read(std::span<std::uint8_t> buffer) {
  while (true) {
    const ssize_t result = ::read(descriptor_, buffer.data(), buffer.size());
    // A result of 0 means end of file and goes straight to the caller.
    if (result >= 0) return static_cast<std::size_t>(result);
    if (errno != EINTR) return system_failure(errno);
  }
}

Status move_file(const std::filesystem::path& from, const std::filesystem::path& to) {
  // rename would replace an existing target, so any entry already at `to` is refused with EEXIST
  // first.
  if (::access(to.c_str(), F_OK) == 0) return system_failure(EEXIST);
  if (std::rename(from.c_str(), to.c_str()) != 0) return system_failure(errno);
  return Done{};
}

// unlink removes a file or a link itself, and fails on a directory. It returns false when nothing
// was removed.
bool delete_file(const std::filesystem::path& path) { return ::unlink(path.c_str()) == 0; }

std::optional<std::filesystem::path> running_executable_path() {
  std::error_code error;
  // On Linux, /proc/self/exe resolves to the running binary. Any error or an empty result gives no
  // path.
  auto path = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error || path.empty()) return std::nullopt;
  return path;
}

Status start_detached(const std::filesystem::path& program, const std::string& argument) {
  std::string program_text = program.string();
  std::string argument_text = argument;
  // argv needs mutable char pointers, hence the local copies. argv[0] is the program, argv[1] the
  // single argument, and the null entry ends the list.
  char* argv[] = {program_text.data(), argument_text.data(), nullptr};
  pid_t child = 0;
  // posix_spawn returns its error number instead of setting errno. The child's pid is not waited
  // for.
  const int result = ::posix_spawn(&child, program.c_str(), nullptr, nullptr, argv, environ);
  if (result != 0) return system_failure(result);
  return Done{};
}

}  // namespace nivora::update
