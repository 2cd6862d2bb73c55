// File operations with the guarantees the program relies on, and their error texts.
//
// Every file the program opens sits in a folder other programs of the same user can write
// to, so nothing is trusted by its name: only regular files are read (never a FIFO, a
// device or a directory, which could block or never end), reads are capped, and files the
// program creates are never reached through a link planted at their name.
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "nivora/base/result.h"

namespace nivora {

// Settings and catalogues are a few KiB; anything much larger is not one of ours.
inline constexpr std::uintmax_t MAX_SETTINGS_FILE_BYTES = 256 * 1024;

// The whole content of a regular file of at most `max_bytes`.
// Fails with not_found when nothing is at the path, invalid_input when the path names
// something other than a regular file or a larger file, io for the system's other errors.
// Opening never blocks (a FIFO is refused before anything is read from it).
Result<std::string> read_regular_file(const std::filesystem::path& path, std::uintmax_t max_bytes);

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};
using FileHandle = std::unique_ptr<std::FILE, FileCloser>;

enum class WriteMode : std::uint8_t { truncate, append };

// Opens a regular file for writing, creating it when missing. A symbolic link at the name
// is refused instead of followed, and so is anything that is not a regular file. `append`
// writes every record at the end even when another process writes to the same file.
Result<FileHandle> open_regular_file_for_writing(const std::filesystem::path& path, WriteMode mode);

// Moves `from` over `to`, replacing `to` in one step: readers see either the old
// or the new file, never a partial one. Fails with io and the system's error text.
Status replace_file(const std::filesystem::path& from, const std::filesystem::path& to);

// The system's text for an error code (errno on POSIX, GetLastError on Windows), UTF-8.
std::string system_error_text(int code);

// Path <-> UTF-8 text, the same on every platform (Windows paths are UTF-16 inside).
std::string path_to_utf8(const std::filesystem::path& path);
std::filesystem::path utf8_to_path(const std::string& text);

}  // namespace nivora
