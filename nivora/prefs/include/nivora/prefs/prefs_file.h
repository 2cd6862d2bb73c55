// prefs.json in the user's roaming settings folder: read once at start, written after each change.
#pragma once

#include <filesystem>
#include <optional>

#include "nivora/prefs/preferences.h"

namespace nivora {

// <roaming settings folder>/prefs.json, or nothing when the system has no such folder.
std::optional<std::filesystem::path> prefs_path();

// The record stored at `path`. Never fails: no path or no readable file gives the defaults
// silently; an invalid file gives the defaults and a warning naming the file and the fault.
Preferences load_prefs(const std::optional<std::filesystem::path>& path);

// Writes the record next to `path` first and then replaces `path` with it, so the old file
// stays intact unless the new one is complete. Failures are logged; no path: nothing happens.
void save_prefs(const Preferences& prefs, const std::optional<std::filesystem::path>& path);

}  // namespace nivora
