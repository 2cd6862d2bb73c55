// The staging folder and its record of the verified, ready version.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "nivora/base/result.h"

namespace nivora::update {

inline constexpr const char* READY_FILE = "ready.json";
inline constexpr const char* PARTIAL_FILE = "download.part";
inline constexpr const char* STAGED_EXECUTABLE = "Nivora App.exe";
inline constexpr const char* NO_DATA_FOLDER = "sem pasta de dados";

struct Ready {
  std::string version;
  std::filesystem::path path;  // the staged executable
  bool attempted = false;      // an install of this version has been started
  // The verified SHA-256 of the staged executable, 64 lower-case hexadecimal
  // characters; checked again before it is installed. Records written before it
  // existed lack it and are not usable: the version is downloaded again.
  std::string sha256 = {};
};

// The local data folder joined with "updates"; none without a data folder.
std::optional<std::filesystem::path> staging_folder();

// The usable staged record: `ready.json` parses, its version is newer than the
// running one, it carries a digest, its path is the staged executable of its
// version inside `staging` (see `staged_executable_path`) and something exists
// there. Logs and deletes nothing.
std::optional<Ready> read_ready();
std::optional<Ready> read_ready(const std::optional<std::filesystem::path>& staging);

// Writes `ready.json` compact, members in the order version, path, attempted,
// sha256, through a temporary file that replaces it in one step (a link at
// `ready.json` is replaced, not followed). The folder itself is not created.
Status write_ready(const Ready& record);
Status write_ready(const std::optional<std::filesystem::path>& staging, const Ready& record);

// Whether a version text can name a folder directly inside the staging folder
// without reaching anything else: one non-empty path component, no separators,
// drive or stream colons, wildcard or control characters, not "." or "..", no
// trailing dot or space, and not a name Windows reserves for devices.
bool is_safe_folder_name(std::string_view name);

// Where a version's verified executable is staged: its folder inside `staging`,
// under the fixed name; none when the version text cannot name a folder there.
std::optional<std::filesystem::path> staged_executable_path(const std::filesystem::path& staging,
                                                            std::string_view version);

}  // namespace nivora::update
