// The few file and process operations whose exact behaviour and error texts the
// update steps depend on, one implementation per platform. The system's failures
// carry ErrorCode::io and its own text.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <system_error>

#include "nivora/base/result.h"

namespace nivora::update {

// The text of an error reported by the standard file-system library.
std::string filesystem_error_text(const std::error_code& error);

// A file opened for writing: created when missing, emptied when present.
class OutputFile {
public:
  OutputFile() = default;
  ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  Status create(const std::filesystem::path& path);
  // Creates a file that does not exist yet: anything already at the path, a
  // symbolic link or reparse point included, makes it fail instead of being followed.
  Status create_new(const std::filesystem::path& path);
  // Writes every byte or fails.
  Status write(std::span<const std::uint8_t> bytes);
  // Returns once the written bytes are on the disk.
  Status sync();
  Status close();

private:
#ifdef _WIN32
  void* handle_ = nullptr;
#else
  int descriptor_ = -1;
#endif
};

// A file opened for reading.
class InputFile {
public:
  InputFile() = default;
  ~InputFile();
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;

  Status open(const std::filesystem::path& path);
  // Fills the front of `buffer` and says how many bytes it filled: 0 at the end of the file.
  Result<std::size_t> read(std::span<std::uint8_t> buffer);

private:
#ifdef _WIN32
  void* handle_ = nullptr;
#else
  int descriptor_ = -1;
#endif
};

// Writes `bytes` to a temporary file next to `target`, flushes it to the disk and
// moves it over `target` in one step. A link planted at either name is replaced,
// never followed, and a reader never sees a partial file.
Status write_file_atomically(const std::filesystem::path& target, std::span<const std::uint8_t> bytes);

// The SHA-256 of a file's contents, as 64 lower-case hexadecimal characters; the
// system's error text when it cannot be read.
Result<std::string> file_sha256(const std::filesystem::path& path);

// Copies a file's contents over `to`, hashing exactly the bytes it writes, and
// fails with PACKAGE_CHANGED when they are not the ones `expected_sha256` names.
// `mode_from`'s permission bits are kept where the platform has them (an installed
// executable stays executable).
inline constexpr const char* PACKAGE_CHANGED = "o pacote preparado não confere com o registo";
Status copy_verified(const std::filesystem::path& from, const std::filesystem::path& to,
                     const std::filesystem::path& mode_from, const std::string& expected_sha256);

// Renames without replacing an existing target.
Status move_file(const std::filesystem::path& from, const std::filesystem::path& to);
// Deletes a file, never a folder.
bool delete_file(const std::filesystem::path& path);

std::optional<std::filesystem::path> running_executable_path();
// Starts `program` with one argument, inheriting environment and current folder,
// without waiting for it.
Status start_detached(const std::filesystem::path& program, const std::string& argument);

}  // namespace nivora::update
