// prefs.json as the user's disk may hold it: read, written back, read again.
#include <cstdint>
#include <variant>

#include "fuzz_check.h"
#include "nivora/prefs/prefs_json.h"

using namespace nivora;
using nivora::fuzz::require;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const PrefsParse parsed = parse_prefs_json(nivora::fuzz::as_text(data, size));
  const auto* prefs = std::get_if<Preferences>(&parsed);
  if (!prefs) {
    require(!std::get<std::string>(parsed).empty(), "a refused text says why");
    return 0;
  }
  const std::string written = prefs_to_json(*prefs);
  const PrefsParse again = parse_prefs_json(written);
  const auto* reread = std::get_if<Preferences>(&again);
  require(reread && *reread == *prefs, "written preferences read back the same");
  require(prefs_to_json(*reread) == written, "the written form is stable");
  return 0;
}
