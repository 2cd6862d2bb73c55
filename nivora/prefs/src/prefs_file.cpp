#include "nivora/prefs/prefs_file.h"

#include <fstream>
#include <iterator>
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

std::optional<std::string> read_whole_file(const std::filesystem::path& path) {
  std::error_code ignored;
  if (std::filesystem::is_directory(path, ignored)) return std::nullopt;
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  if (in.bad()) return std::nullopt;
  return text;
}

// Writes the temporary file and moves it over the target; the error text on failure.
std::optional<std::string> replace_contents(const std::filesystem::path& path, const std::string& text) {
  std::error_code ignored;
  // A failure here shows up as the write's own error just below.
  std::filesystem::create_directories(path.parent_path(), ignored);

  std::filesystem::path temporary = path;
  temporary.replace_extension("json.tmp");
  // A file or link left by an interrupted save goes (a link itself, not its target);
  // anything else at that name makes the write below fail.
  if (const auto type = std::filesystem::symlink_status(temporary, ignored).type();
      type == std::filesystem::file_type::regular || type == std::filesystem::file_type::symlink)
    std::filesystem::remove(temporary, ignored);
  std::optional<std::string> error = write_file_durably(temporary, text);
  if (!error) error = replace_file(temporary, path);
  // Leave no half-written copy behind; anything at that name other than a file is not ours.
  if (error && std::filesystem::symlink_status(temporary, ignored).type() == std::filesystem::file_type::regular)
    std::filesystem::remove(temporary, ignored);
  return error;
}

}  // namespace

std::optional<std::filesystem::path> prefs_path() {
  const auto folder = roaming_data_folder();
  if (!folder) return std::nullopt;
  return *folder / FILE_NAME;
}

Preferences load_prefs(const std::optional<std::filesystem::path>& path) {
  if (!path) return {};
  const auto text = read_whole_file(*path);
  if (!text) return {};
  PrefsParse parsed = parse_prefs_json(*text);
  if (auto* prefs = std::get_if<Preferences>(&parsed)) return std::move(*prefs);
  log::warn(LOG_TARGET, "preferências inválidas em {}: {}", path_to_utf8(*path), std::get<std::string>(parsed));
  return {};
}

void save_prefs(const Preferences& prefs, const std::optional<std::filesystem::path>& path) {
  if (!path) return;
  if (const auto error = replace_contents(*path, prefs_to_json(prefs)))
    log::warn(LOG_TARGET, "não foi possível guardar as preferências: {}", *error);
}

}  // namespace nivora
