// prefs.json as the user's disk may hold it: read, written back, read again.
#include <cstdint>

#include "fuzz_check.h"
#include "nivora/prefs/prefs_json.h"

using namespace nivora;
using nivora::fuzz::require;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const Result<Preferences> parsed = parse_prefs_json(nivora::fuzz::as_text(data, size));
  if (!parsed.ok()) {
    require(!parsed.error().empty(), "a refused text says why");
    return 0;
  }
  const std::string written = prefs_to_json(parsed.value());
  const Result<Preferences> again = parse_prefs_json(written);
  require(again.ok() && again.value() == parsed.value(), "written preferences read back the same");
  require(prefs_to_json(again.value()) == written, "the written form is stable");
  return 0;
}
