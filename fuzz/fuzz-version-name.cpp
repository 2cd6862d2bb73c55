// Version texts from the manifest: how they compare and whether they may name a
// folder inside the staging folder.
#include <cstdint>
#include <filesystem>

#include "fuzz_check.h"
#include "nivora/update/staging.h"
#include "nivora/update/text.h"
#include "nivora/update/version.h"

using namespace nivora::update;
using nivora::fuzz::require;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text = nivora::fuzz::as_text(data, size);

  require(!parse_version(text).empty(), "a version has at least one number");
  require(!is_newer_version(text, text), "no version is newer than itself");
  if (is_newer_version(text)) require(!is_newer_version(RUNNING_VERSION, text), "newer is one-sided");

  const std::filesystem::path staging = "staging";
  if (const auto staged = staged_executable_path(staging, text)) {
    require(is_safe_folder_name(text), "only safe names get a staged path");
    require(staged->parent_path().parent_path() == staging, "the staged file sits in a folder right inside staging");
    require(staged->parent_path().filename() != "." && staged->parent_path().filename() != "..",
            "the version folder is a real child");
  }

  if (is_valid_utf8(text)) {
    const std::string_view trimmed = trim_white_space(text);
    require(trimmed.data() >= text.data() && trimmed.data() + trimmed.size() <= text.data() + text.size(),
            "trimming returns a part of the text");
    require(trim_white_space(trimmed) == trimmed, "trimming twice changes nothing");
    require(is_valid_utf8(trimmed), "trimming cuts between characters");
  }
  return 0;
}
