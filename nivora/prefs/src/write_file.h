// Creating a file with the given bytes, flushed to the disk, with the system's error text.
#pragma once

#include <filesystem>
#include <string_view>

#include "nivora/base/result.h"

namespace nivora {

// Creates `path`, which must not exist yet (a symbolic link there makes it fail rather than be
// followed), and writes `bytes`; the data reaches the disk before this returns, so a following
// rename never publishes an empty file after a power loss.
// On failure the error carries the system's text; a partly written file is left for the caller.
Status write_file_durably(const std::filesystem::path& path, std::string_view bytes);

}  // namespace nivora
