// The file steps of an install, as values, so that a test can make one of them fail
// where the file system offers no way to.
#pragma once

#include <filesystem>
#include <functional>
#include <string>

#include "file_ops.h"
#include "nivora/common/files.h"
#include "nivora/update/install.h"

namespace nivora::update {

using FileMove = std::function<Status(const std::filesystem::path& from, const std::filesystem::path& to)>;

struct InstallSteps {
  // The running executable to its previous name (never over an existing file).
  FileMove move_aside = move_file;
  // The staged file over the executable's path, checked against the record's digest.
  std::function<Status(const std::filesystem::path& from, const std::filesystem::path& to,
                       const std::filesystem::path& mode_from, const std::string& sha256)>
      copy = copy_verified;
  // The previous executable back over the executable's path.
  FileMove put_back = replace_file;
};

Status install_update(const UpdateContext& context, const Ready& record, const InstallSteps& steps);
StartOutcome run_start_updates(const UpdateContext& context, const InstallSteps& steps);

}  // namespace nivora::update
