/*
 * Converts bytes to and from base64 text in two alphabets: the standard one, written with "="
 * padding and read only when its length is a multiple of four, and the URL-safe one, written and
 * read without padding. Both encoders share one grouping routine and both decoders share one
 * strict symbol reader, so the two forms differ only in alphabet and padding. The reverse lookup
 * tables are built at compile time from the alphabet strings.
 */
#include "nivora/update/base64.h"

#include <array>

namespace nivora::update {
namespace {

constexpr std::string_view STANDARD = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr std::string_view URL_SAFE = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

// Maps each byte value to its 6-bit index in the alphabet, or to -1 for bytes outside it, so
// decoding needs one lookup per symbol.
constexpr std::array<std::int8_t, 256> reverse_table(std::string_view alphabet) {
  std::array<std::int8_t, 256> table{};
  table.fill(-1);
  for (std::size_t i = 0; i < alphabet.size(); ++i)
    table[static_cast<unsigned char>(alphabet[i])] = static_cast<std::int8_t>(i);
  return table;
}

constexpr auto STANDARD_VALUES = reverse_table(STANDARD);
constexpr auto URL_SAFE_VALUES = reverse_table(URL_SAFE);

std::string encode(std::span<const std::uint8_t> bytes, std::string_view alphabet, bool pad) {
  std::string text;
  text.reserve((bytes.size() + 2) / 3 * 4);
  std::size_t i = 0;
  // Each full group of 3 bytes becomes 24 bits, read as four 6-bit symbols, most significant
  // first.
  for (; i + 3 <= bytes.size(); i += 3) {
    const std::uint32_t group = (std::uint32_t{bytes[i]} << 16) | (std::uint32_t{bytes[i + 1]} << 8) | bytes[i + 2];
    for (int shift = 18; shift >= 0; shift -= 6) text += alphabet[(group >> shift) & 0x3F];
  }
  // Worked example: 4 bytes leave rest 1. Its 8 bits fill two symbols, the second carrying 4 zero
  // bits, and padding adds "==", giving 8 symbols in all.
  const std::size_t rest = bytes.size() - i;
  if (rest > 0) {
    std::uint32_t group = std::uint32_t{bytes[i]} << 16;
    if (rest == 2) group |= std::uint32_t{bytes[i + 1]} << 8;
    text += alphabet[(group >> 18) & 0x3F];
    text += alphabet[(group >> 12) & 0x3F];
    if (rest == 2) text += alphabet[(group >> 6) & 0x3F];
    if (pad) text.append(rest == 1 ? "==" : "=");
  }
  return text;
}

// Decodes unpadded symbols; rejects unknown symbols, a dangling single symbol and
// non-zero unused bits.
std::optional<Bytes> decode_symbols(std::string_view text, const std::array<std::int8_t, 256>& values) {
  // A length of 1 modulo 4 leaves a lone final symbol with only 6 bits, never enough for a byte.
  if (text.size() % 4 == 1) return std::nullopt;
  Bytes bytes;
  bytes.reserve(text.size() / 4 * 3 + 2);
  std::uint32_t buffer = 0;
  int bits = 0;
  for (const char c : text) {
    const std::int8_t value = values[static_cast<unsigned char>(c)];
    if (value < 0) return std::nullopt;
    buffer = (buffer << 6) | static_cast<std::uint32_t>(value);
    bits += 6;
    // A byte is emitted as soon as 8 bits have gathered; the leftover bits stay masked in buffer.
    if (bits >= 8) {
      bits -= 8;
      bytes.push_back(static_cast<std::uint8_t>(buffer >> bits));
      buffer &= (1u << bits) - 1;
    }
  }
  // Leftover bits must be zero, so each byte string has exactly one accepted text. For example,
  // two symbols carry 12 bits: 8 form a byte and the other 4 must be 0.
  if (buffer != 0) return std::nullopt;
  return bytes;
}

}  // namespace

std::optional<Bytes> decode_base64(std::string_view text) {
  // Padded text must come in whole groups of four. At most two trailing "=" are stripped; a third
  // reaches the symbol reader as an unknown symbol and fails.
  if (text.size() % 4 != 0) return std::nullopt;
  std::size_t padding = 0;
  while (padding < 2 && padding < text.size() && text[text.size() - 1 - padding] == '=') ++padding;
  return decode_symbols(text.substr(0, text.size() - padding), STANDARD_VALUES);
}

std::string encode_base64(std::span<const std::uint8_t> bytes) { return encode(bytes, STANDARD, true); }

std::optional<Bytes> decode_base64url(std::string_view text) { return decode_symbols(text, URL_SAFE_VALUES); }

std::string encode_base64url(std::span<const std::uint8_t> bytes) { return encode(bytes, URL_SAFE, false); }

}  // namespace nivora::update
