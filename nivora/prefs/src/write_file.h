// Creating a file with the given bytes, flushed to the disk, with the system's error text.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace nivora {

// Creates `path`, which must not exist yet (a symbolic link there makes it fail rather than be
// followed), and writes `bytes`; the data reaches the disk before this returns, so a following
// rename never publishes an empty file after a power loss.
// Returns the system's error text on failure; a partly written file is left for the caller.
std::optional<std::string> write_file_durably(const std::filesystem::path& path, std::string_view bytes);

}  // namespace nivora
