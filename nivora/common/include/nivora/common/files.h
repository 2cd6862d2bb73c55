// File operations with the guarantees the program relies on, and their error texts.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace nivora {

// Moves `from` over `to`, replacing `to` in one step: readers see either the old
// or the new file, never a partial one. Returns the system's error text on failure.
std::optional<std::string> replace_file(const std::filesystem::path& from, const std::filesystem::path& to);

// The system's text for an error code (errno on POSIX, GetLastError on Windows), UTF-8.
std::string system_error_text(int code);

// Path <-> UTF-8 text, the same on every platform (Windows paths are UTF-16 inside).
std::string path_to_utf8(const std::filesystem::path& path);
std::filesystem::path utf8_to_path(const std::string& text);

}  // namespace nivora
