// Where the program keeps its files, per user.
#pragma once

#include <filesystem>
#include <optional>

namespace nivora {

inline constexpr const char* APP_FOLDER_NAME = "Nivora App";

// Roaming settings folder: %APPDATA%\Nivora App on Windows (FOLDERID_RoamingAppData),
// $XDG_CONFIG_HOME/Nivora App (default ~/.config) elsewhere. Not created here.
std::optional<std::filesystem::path> roaming_data_folder();

// Local data folder (log, update staging): %LOCALAPPDATA%\Nivora App on Windows
// (FOLDERID_LocalAppData), $XDG_DATA_HOME/Nivora App (default ~/.local/share) elsewhere.
std::optional<std::filesystem::path> local_data_folder();

}  // namespace nivora
