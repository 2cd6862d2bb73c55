// The two strict base64 forms the update documents use.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace nivora::update {

using Bytes = std::vector<std::uint8_t>;

// Standard alphabet ("+", "/") with canonical "=" padding: the length is a multiple
// of four and the unused bits of the last symbol are zero. No white space inside.
std::optional<Bytes> decode_base64(std::string_view text);
std::string encode_base64(std::span<const std::uint8_t> bytes);

// URL-safe alphabet ("-", "_") without padding: any "=" is rejected, and so are
// non-zero unused bits in the last symbol, so every byte string has one text only.
std::optional<Bytes> decode_base64url(std::string_view text);
std::string encode_base64url(std::span<const std::uint8_t> bytes);

}  // namespace nivora::update
