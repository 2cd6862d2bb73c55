// ready.json as it may be found on disk: read, written back, read again.
#include <cstdint>

#include "fuzz_check.h"
#include "ready_json.h"

using namespace nivora::update;
using nivora::fuzz::require;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto record = parse_ready(nivora::fuzz::as_text(data, size));
  if (!record) return 0;
  const auto written = ready_to_json(*record);
  require(written.ok(), "a record that was read can be written");
  const auto again = parse_ready(written.value());
  require(again && again->version == record->version && again->path == record->path &&
              again->attempted == record->attempted && again->sha256 == record->sha256,
          "a written record reads back the same");
  require(ready_to_json(*again).value() == written.value(), "the written form is stable");
  return 0;
}
