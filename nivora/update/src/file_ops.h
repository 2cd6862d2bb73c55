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
  // Writes every byte or fails.
  std::optional<std::string> write(std::span<const std::uint8_t> bytes);
  std::optional<std::string> close();

private:
#ifdef _WIN32
  void* handle_ = nullptr;
#else
  int descriptor_ = -1;
#endif
};

// Renames without replacing an existing target.
std::optional<std::string> move_file(const std::filesystem::path& from, const std::filesystem::path& to);
// Copies a file's contents over `to`, keeping `mode_from`'s permission bits where
// the platform has them (an installed executable stays executable).
std::optional<std::string> copy_file_contents(const std::filesystem::path& from, const std::filesystem::path& to,
                                              const std::filesystem::path& mode_from);
// Deletes a file, never a folder.
bool delete_file(const std::filesystem::path& path);

std::optional<std::filesystem::path> running_executable_path();
// Starts `program` with one argument, inheriting environment and current folder,
// without waiting for it.
std::optional<std::string> start_detached(const std::filesystem::path& program, const std::string& argument);

}  // namespace nivora::update
