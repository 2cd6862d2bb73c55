// Installing a staged version: start-of-process cleanup, the write probe, and the
// swap of the running executable for the staged one.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "nivora/base/result.h"
#include "nivora/update/context.h"
#include "nivora/update/staging.h"

namespace nivora::update {

inline constexpr const char* UPDATED_ARGUMENT = "--updated";
inline constexpr const char* WRITE_PROBE = ".nivora-escrita";
// Left in the installation folder when a failed install could not put the previous
// executable back; the next start puts it back and removes the note.
inline constexpr const char* RESTORE_NOTE = ".nivora-repor";

// The running executable's path with its extension replaced by "exe.old".
std::filesystem::path previous_executable_path(const std::filesystem::path& executable);

// Deletes every version folder the usable record does not name, and `ready.json`
// when there is no usable record. Never fails.
void clean_staging();
void clean_staging(const UpdateContext& context);

// Deletes the previous executable, ignoring every error (usually it is absent, or
// still held by an instance that is exiting). Kept while a restore note says it is
// the only working copy.
void remove_previous_executable();
void remove_previous_executable(const UpdateContext& context);

// True when a file can be created in the running executable's folder.
bool install_location_writable();
bool install_location_writable(const UpdateContext& context);

// Marks the record attempted, checks that the record names the staged executable of
// its version and that the file still has the recorded SHA-256, moves the running
// executable to its previous name, copies the staged file into its place (moving
// the old one back if that fails; when that fails too, both are reported and the
// next start puts it back) and starts it with "--updated". On success the caller
// must end its process at once.
Status install_update(const Ready& record);
Status install_update(const UpdateContext& context, const Ready& record);

enum class StartOutcome {
  start_normally,
  exit_now,  // the new version runs; return from the entry point without a window
};

// The pending-install decision at start: an attempted record is discarded with a
// warning; otherwise a writable install location gets the staged version.
StartOutcome install_pending_update();
StartOutcome install_pending_update(const UpdateContext& context);

// Everything the entry point does about updates before the single-instance
// check, in order: clean_staging, putting back a previous executable that a failed
// install left under its previous name, remove_previous_executable,
// install_pending_update.
StartOutcome run_start_updates();
StartOutcome run_start_updates(const UpdateContext& context);

}  // namespace nivora::update
