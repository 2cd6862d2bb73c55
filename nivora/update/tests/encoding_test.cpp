/*
 * Tests the byte encodings the update code relies on: strict standard and URL-safe Base64
 * decoding, round trips of both encoders, UTF-8 validation, Unicode-aware trimming and incremental
 * SHA-256. The decoders return an optional, and as_text turns that into an optional string. This
 * lets each table row state either the expected text or nullopt for rejection, checked with a
 * single EXPECT_EQ.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "nivora/update/base64.h"
#include "nivora/update/sha256.h"
#include "nivora/update/text.h"

namespace nivora::update {
namespace {

// A rejected input stays nullopt, so it compares equal only to a row that expects rejection.
// Otherwise the bytes are copied unchanged into a std::string.
std::optional<std::string> as_text(const std::optional<Bytes>& bytes) {
  if (!bytes) return std::nullopt;
  return std::string(bytes->begin(), bytes->end());
}

// Standard decoding requires '=' padding up to a multiple of four symbols and zero unused bits in
// the last symbol. It refuses short or missing padding, padding in mid-text, spaces, and the '-'
// and '_' symbols.
TEST(Base64, StandardNeedsCanonicalPadding) {
  const struct {
    const char* text;
    std::optional<std::string> decoded;
  } cases[] = {
      {"", ""},
      {"Zg==", "f"},
      {"Zm8=", "fo"},
      {"Zm9v", "foo"},
      {"+/+/", "\xfb\xff\xbf"},
      {"Zg", std::nullopt},     // padding missing
      {"Zg=", std::nullopt},    // padding short
      {"Zh==", std::nullopt},   // unused bits set
      {"Zm9=", std::nullopt},   // unused bits set
      {"Z===", std::nullopt},   // one symbol cannot make a byte
      {"Zg==Zg==", std::nullopt},
      {"Zm 9", std::nullopt},
      {"-_-_", std::nullopt},   // URL-safe alphabet
  };
  for (const auto& c : cases) EXPECT_EQ(as_text(decode_base64(c.text)), c.decoded) << c.text;
}

// URL-safe decoding inverts two rules: padding is refused, and '-' and '_' replace '+' and '/'. A
// single symbol holds only six bits, so "Z" cannot make a byte here either.
TEST(Base64, UrlSafeWithoutPaddingAndWithZeroUnusedBits) {
  const struct {
    const char* text;
    std::optional<std::string> decoded;
  } cases[] = {
      {"", ""},
      {"Zg", "f"},
      {"Zm8", "fo"},
      {"Zm9v", "foo"},
      {"-_-_", "\xfb\xff\xbf"},
      {"Zg==", std::nullopt},  // padding is not allowed
      {"Zh", std::nullopt},    // unused bits set
      {"Zm9", std::nullopt},   // unused bits set
      {"Z", std::nullopt},
      {"+/+/", std::nullopt},  // standard alphabet
  };
  for (const auto& c : cases) EXPECT_EQ(as_text(decode_base64url(c.text)), c.decoded) << c.text;
}

// Lengths 0 to 69 hit every remainder modulo 3 many times, so every padding case goes through both
// encoders. i * 37 + 11 wraps modulo 256 into varied byte values.
TEST(Base64, EncodingRoundTrips) {
  for (std::size_t length = 0; length < 70; ++length) {
    Bytes bytes(length);
    for (std::size_t i = 0; i < length; ++i) bytes[i] = static_cast<std::uint8_t>(i * 37 + 11);
    EXPECT_EQ(decode_base64(encode_base64(bytes)), bytes);
    EXPECT_EQ(decode_base64url(encode_base64url(bytes)), bytes);
  }
}

TEST(Text, Utf8Validity) {
  EXPECT_TRUE(is_valid_utf8("plain ascii"));
  // Mixes two-byte and four-byte sequences, so valid multibyte text must pass.
  EXPECT_TRUE(is_valid_utf8("atualiza\xc3\xa7\xc3\xb5" "es \xf0\x9f\x8c\xb8"));
  EXPECT_FALSE(is_valid_utf8("\xff"));
  EXPECT_FALSE(is_valid_utf8("\xc0\xaf"));          // overlong "/"
  EXPECT_FALSE(is_valid_utf8("\xed\xa0\x80"));      // surrogate
  EXPECT_FALSE(is_valid_utf8("\xf4\x90\x80\x80"));  // above U+10FFFF
  EXPECT_FALSE(is_valid_utf8("\xe2\x82"));          // cut short
}

// Only leading and trailing white space is removed, including non-ASCII spaces and line
// separators. The inner space of "a b" stays, and input made only of spaces becomes empty.
TEST(Text, TrimsUnicodeWhiteSpace) {
  EXPECT_EQ(trim_white_space(" \t\r\nabc\n "), "abc");
  EXPECT_EQ(trim_white_space("\xc2\xa0\xe3\x80\x80" "a b\xe2\x80\xa8"), "a b");  // NBSP, ideographic space, LS
  EXPECT_EQ(trim_white_space("\xe2\x80\x8b" "a"), "\xe2\x80\x8b" "a");             // zero-width space is not white space
  EXPECT_EQ(trim_white_space("  "), "");
}

// The empty hasher is finished without any update, giving the digest of empty input. Feeding "abc"
// one byte per update must match the known digest, which shows that input is buffered correctly
// across calls.
TEST(Sha256, KnownDigestsWhetherFedWholeOrInPieces) {
  Sha256 empty;
  EXPECT_EQ(empty.finish_hex(), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  const std::string text = "abc";
  Sha256 pieces;
  for (const char c : text) pieces.update(std::span(reinterpret_cast<const std::uint8_t*>(&c), 1));
  EXPECT_EQ(pieces.finish_hex(), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

}  // namespace
}  // namespace nivora::update
