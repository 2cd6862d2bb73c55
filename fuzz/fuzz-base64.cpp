// Both base64 forms: the strict decoders accept one text per byte string.
#include <cstdint>
#include <span>

#include "fuzz_check.h"
#include "nivora/update/base64.h"

using namespace nivora::update;
using nivora::fuzz::require;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text = nivora::fuzz::as_text(data, size);
  const std::span<const std::uint8_t> bytes(data, size);

  if (const auto decoded = decode_base64(text))
    require(encode_base64(*decoded) == text, "a decoded standard text is the canonical encoding of its bytes");
  if (const auto decoded = decode_base64url(text))
    require(encode_base64url(*decoded) == text, "a decoded URL-safe text is the canonical encoding of its bytes");

  const auto standard = decode_base64(encode_base64(bytes));
  require(standard && std::equal(standard->begin(), standard->end(), bytes.begin(), bytes.end()),
          "standard encoding decodes back");
  const auto url_safe = decode_base64url(encode_base64url(bytes));
  require(url_safe && std::equal(url_safe->begin(), url_safe->end(), bytes.begin(), bytes.end()),
          "URL-safe encoding decodes back");
  return 0;
}
