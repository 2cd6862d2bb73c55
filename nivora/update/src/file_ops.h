// The few file and process operations whose exact behaviour and error texts the
// update steps depend on, one implementation per platform.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <system_error>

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

  std::optional<std::string> create(const std::filesystem::path& path);
  // Creates a file that does not exist yet: anything already at the path, a
  // symbolic link or reparse point included, makes it fail instead of being followed.
  std::optional<std::string> create_new(const std::filesystem::path& path);
  // Writes every byte or fails.
  std::optional<std::string> write(std::span<const std::uint8_t> bytes);
  // Returns once the written bytes are on the disk.
  std::optional<std::string> sync();
  std::optional<std::string> close();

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

  std::optional<std::string> open(const std::filesystem::path& path);
  // Fills the front of `buffer`; `count` is 0 at the end of the file.
  std::optional<std::string> read(std::span<std::uint8_t> buffer, std::size_t& count);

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
std::optional<std::string> write_file_atomically(const std::filesystem::path& target,
                                                 std::span<const std::uint8_t> bytes);

// The SHA-256 of a file's contents, as 64 lower-case hexadecimal characters; the
// system's error text when it cannot be read.
std::optional<std::string> file_sha256(const std::filesystem::path& path, std::string& digest_hex);

// Copies a file's contents over `to`, hashing exactly the bytes it writes, and
// fails with PACKAGE_CHANGED when they are not the ones `expected_sha256` names.
// `mode_from`'s permission bits are kept where the platform has them (an installed
// executable stays executable).
inline constexpr const char* PACKAGE_CHANGED = "o pacote preparado não confere com o registo";
std::optional<std::string> copy_verified(const std::filesystem::path& from, const std::filesystem::path& to,
                                         const std::filesystem::path& mode_from, const std::string& expected_sha256);

// Renames without replacing an existing target.
std::optional<std::string> move_file(const std::filesystem::path& from, const std::filesystem::path& to);
// Deletes a file, never a folder.
bool delete_file(const std::filesystem::path& path);

std::optional<std::filesystem::path> running_executable_path();
// Starts `program` with one argument, inheriting environment and current folder,
// without waiting for it.
std::optional<std::string> start_detached(const std::filesystem::path& program, const std::string& argument);

}  // namespace nivora::update
