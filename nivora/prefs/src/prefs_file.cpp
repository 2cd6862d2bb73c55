#include "nivora/prefs/prefs_file.h"

#include <string>
#include <system_error>

#include "nivora/common/files.h"
#include "nivora/common/folders.h"
#include "nivora/log.h"
#include "nivora/prefs/prefs_json.h"
#include "write_file.h"

namespace nivora {
namespace {

constexpr const char* LOG_TARGET = "nivora_app::prefs";
constexpr const char* FILE_NAME = "prefs.json";
constexpr const char* KEPT_AS_IS = "o ficheiro fica como está e as alterações não serão guardadas";

std::filesystem::path with_suffix(const std::filesystem::path& path, const char* suffix) {
  std::filesystem::path result = path;
  result += suffix;
  return result;
}

// Writes `text` to `temporary` and moves it over `path`.
Status replace_contents(const std::filesystem::path& path, const std::filesystem::path& temporary,
                        const std::string& text) {
  std::error_code ignored;
  // A failure here shows up as the write's own error just below.
  std::filesystem::create_directories(path.parent_path(), ignored);
  // A file or link left by an interrupted save goes (a link itself, not its target);
  // anything else at that name makes the write below fail.
  if (const auto type = std::filesystem::symlink_status(temporary, ignored).type();
      type == std::filesystem::file_type::regular || type == std::filesystem::file_type::symlink)
    std::filesystem::remove(temporary, ignored);
  Status written = write_file_durably(temporary, text);
  if (written.ok()) {
    written = replace_file(temporary, path);
  }
  // Leave no half-written copy behind; anything at that name other than a file is not ours.
  if (!written.ok() && std::filesystem::symlink_status(temporary, ignored).type() == std::filesystem::file_type::regular)
    std::filesystem::remove(temporary, ignored);
  return written;
}

}  // namespace

std::optional<std::filesystem::path> prefs_path() {
  const auto folder = roaming_data_folder();
  if (!folder) return std::nullopt;
  return *folder / FILE_NAME;
}

std::filesystem::path damaged_copy_path(const std::filesystem::path& path) { return with_suffix(path, ".bad"); }

LoadedPrefs load_prefs(const std::optional<std::filesystem::path>& path) {
  if (!path) return {};
  const Result<std::string> text = read_regular_file(*path, MAX_SETTINGS_FILE_BYTES);
  if (!text.ok()) {
    if (text.code() == ErrorCode::not_found) return {};
    log::warn(LOG_TARGET, "preferências ilegíveis em {}: {}; {}", path_to_utf8(*path), text.error(), KEPT_AS_IS);
    return {Preferences{}, false};
  }
  Result<Preferences> parsed = parse_prefs_json(text.value());
  if (parsed.ok()) return {std::move(parsed).value(), true};
  log::warn(LOG_TARGET, "preferências inválidas em {}: {}", path_to_utf8(*path), parsed.error());
  // The damaged file is the user's only copy of their choices: keep it before defaults replace it.
  const std::filesystem::path copy = damaged_copy_path(*path);
  if (Status kept = replace_contents(copy, with_suffix(copy, ".tmp"), text.value()); !kept.ok()) {
    log::warn(LOG_TARGET, "não foi possível guardar a cópia {}: {}; {}", path_to_utf8(copy), kept.error(), KEPT_AS_IS);
    return {Preferences{}, false};
  }
  log::info(LOG_TARGET, "cópia das preferências inválidas guardada em {}", path_to_utf8(copy));
  return {Preferences{}, true};
}

Status save_prefs(const Preferences& prefs, const std::filesystem::path& path) {
  std::filesystem::path temporary = path;
  temporary.replace_extension("json.tmp");
  Status saved = replace_contents(path, temporary, prefs_to_json(prefs));
  if (!saved.ok()) return with_context(saved.failure(), path_to_utf8(path));
  return saved;
}

PrefsStore::PrefsStore(std::optional<std::filesystem::path> path) : path_(std::move(path)) {
  LoadedPrefs loaded = load_prefs(path_);
  loaded_ = std::move(loaded.prefs);
  may_save_ = loaded.may_save;
}

PrefsStore::~PrefsStore() { flush(); }

bool PrefsStore::unsaved() const { return path_ && (!may_save_ || last_failed_); }

void PrefsStore::request(const Preferences& prefs, TimePoint now) {
  if (!path_) return;
  if (last_save_ && now - *last_save_ < MIN_SAVE_INTERVAL) {
    pending_ = prefs;
    return;
  }
  save_now(prefs, now);
}

void PrefsStore::flush_due(TimePoint now) {
  if (pending_ && (!last_save_ || now - *last_save_ >= MIN_SAVE_INTERVAL)) save_now(*pending_, now);
}

void PrefsStore::flush() {
  if (pending_) save_now(*pending_, std::chrono::steady_clock::now());
}

void PrefsStore::save_now(const Preferences& prefs, TimePoint now) {
  pending_.reset();
  last_save_ = now;
  if (!may_save_) {
    // Said once; the menu keeps showing that changes are not kept.
    if (!last_failed_)
      log::warn(LOG_TARGET, "não foi possível guardar as preferências: {}: o ficheiro existente não pôde ser lido e não é substituído",
                path_to_utf8(*path_));
    last_failed_ = true;
    return;
  }
  const Status saved = save_prefs(prefs, *path_);
  last_failed_ = !saved.ok();
  if (last_failed_) log::warn(LOG_TARGET, "não foi possível guardar as preferências: {}", saved.error());
}

}  // namespace nivora
