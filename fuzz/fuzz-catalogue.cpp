// Catalogue texts: every entry comes out trimmed, and writing the entries as
// "key = value" lines reads back the same catalogue.
#include <cstdint>

#include "fuzz_check.h"
#include "nivora/i18n/catalogue.h"

using namespace nivora;
using nivora::fuzz::require;

namespace {

bool is_trimmed(std::string_view text) {
  constexpr std::string_view SPACE = " \t\r\n\v\f";
  return text.empty() || (SPACE.find(text.front()) == std::string_view::npos &&
                          SPACE.find(text.back()) == std::string_view::npos);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const Catalogue catalogue = parse_catalogue(nivora::fuzz::as_text(data, size));
  std::string written;
  for (const auto& [key, value] : catalogue) {
    require(is_trimmed(key) && is_trimmed(value), "keys and values are trimmed");
    require(key.find('\n') == std::string::npos && value.find('\n') == std::string::npos, "entries are one line");
    require(key.find('=') == std::string::npos, "a key ends at the first equals sign");
    require(!key.starts_with('#'), "comment lines give no entry");
    written += key + " = " + value + "\r\n";
  }
  require(parse_catalogue(written) == catalogue, "written entries read back the same");
  return 0;
}
