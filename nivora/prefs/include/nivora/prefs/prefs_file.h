// prefs.json in the user's roaming settings folder: read once at start, written after changes.
#pragma once

#include <chrono>
#include <filesystem>
#include <optional>

#include "nivora/base/result.h"
#include "nivora/prefs/preferences.h"

namespace nivora {

// Saves come at most this often; a burst of changes in between is written once, at its end.
inline constexpr std::chrono::milliseconds MIN_SAVE_INTERVAL{250};

// <roaming settings folder>/prefs.json, or nothing when the system has no such folder.
std::optional<std::filesystem::path> prefs_path();

// prefs.json.bad beside the file: the last damaged file, kept before defaults replace it.
std::filesystem::path damaged_copy_path(const std::filesystem::path& path);

struct LoadedPrefs {
  Preferences prefs;
  // False when a file is there that could not be read (no permission, not a regular file,
  // too large) or a damaged one could not be kept: saving over it would lose it.
  bool may_save = true;
};

// The record stored at `path`, or the defaults. A missing file (or no path) gives them
// silently. A damaged file is copied to prefs.json.bad and named with the fault in a
// warning; a file that cannot be read is named with the reason and then never replaced.
LoadedPrefs load_prefs(const std::optional<std::filesystem::path>& path);

// Writes the record next to `path` first and then replaces `path` with it, so the old file
// stays intact unless the new one is complete. The error names the path and the reason.
Status save_prefs(const Preferences& prefs, const std::filesystem::path& path);

// The program's prefs.json: read once when made, then written at most once per
// MIN_SAVE_INTERVAL; the newest record of a burst waits for `flush_due`, so the last state
// always reaches the disk. Failures are logged here, with the path and the reason.
class PrefsStore {
public:
  using TimePoint = std::chrono::steady_clock::time_point;

  explicit PrefsStore(std::optional<std::filesystem::path> path);
  ~PrefsStore();  // writes a record still waiting
  PrefsStore(const PrefsStore&) = delete;
  PrefsStore& operator=(const PrefsStore&) = delete;

  // What the file held when the store was made (the defaults when it was missing or bad).
  const Preferences& loaded() const { return loaded_; }

  // Saves now, or remembers the record when the last save is too recent.
  void request(const Preferences& prefs, TimePoint now);
  // Writes a remembered record once its time has come.
  void flush_due(TimePoint now);
  // Writes a remembered record now.
  void flush();
  bool pending() const { return pending_.has_value(); }
  // Changes made now will not outlive this run: no saving allowed, or the last save failed.
  bool unsaved() const;

private:
  void save_now(const Preferences& prefs, TimePoint now);

  std::optional<std::filesystem::path> path_;
  Preferences loaded_;
  bool may_save_ = true;
  bool last_failed_ = false;
  std::optional<Preferences> pending_;
  std::optional<TimePoint> last_save_;
};

}  // namespace nivora
