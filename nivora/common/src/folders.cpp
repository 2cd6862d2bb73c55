/*
 * Resolves the per-user settings and data folders, each ending in APP_FOLDER_NAME. On Windows the
 * base comes from the shell's known folders; elsewhere it comes from an XDG variable, with HOME as
 * the fallback. An empty optional means no base folder could be found.
 */
#include "nivora/common/folders.h"

#include <cstdlib>
#include <string>

#ifdef _WIN32
#include <windows.h>
#include <knownfolders.h>
#include <shlobj.h>
#endif

namespace nivora {
namespace {

#ifdef _WIN32

std::optional<std::filesystem::path> known_folder(REFKNOWNFOLDERID id) {
  PWSTR raw = nullptr;
  // SHGetKnownFolderPath allocates `raw` with the COM allocator, so it is freed by CoTaskMemFree
  // below whether or not the call succeeded; the path is copied into `result` before that.
  const HRESULT hr = SHGetKnownFolderPath(id, 0, nullptr, &raw);
  std::optional<std::filesystem::path> result;
  if (SUCCEEDED(hr) && raw) result = std::filesystem::path(raw) / APP_FOLDER_NAME;
  CoTaskMemFree(raw);
  return result;
}

#else

// $VAR when it is an absolute path, else $HOME/fallback; XDG ignores relative values.
std::optional<std::filesystem::path> xdg_folder(const char* variable, const char* fallback) {
  if (const char* value = std::getenv(variable); value && value[0] == '/')
    return std::filesystem::path(value) / APP_FOLDER_NAME;
  const char* home = std::getenv("HOME");
  // HOME must itself be absolute, or no folder is returned. With XDG_CONFIG_HOME unset and
  // HOME=/home/u, the roaming folder is /home/u/.config/Nivora App.
  if (!home || home[0] != '/') return std::nullopt;
  return std::filesystem::path(home) / fallback / APP_FOLDER_NAME;
}

#endif

}  // namespace

std::optional<std::filesystem::path> roaming_data_folder() {
#ifdef _WIN32
  return known_folder(FOLDERID_RoamingAppData);
#else
  return xdg_folder("XDG_CONFIG_HOME", ".config");
#endif
}

std::optional<std::filesystem::path> local_data_folder() {
#ifdef _WIN32
  return known_folder(FOLDERID_LocalAppData);
#else
  return xdg_folder("XDG_DATA_HOME", ".local/share");
#endif
}

}  // namespace nivora
