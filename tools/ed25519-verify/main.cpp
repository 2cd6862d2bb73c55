// Checks one Ed25519 signature with the program's strict verifier.
//   ed25519-verify KEY_HEX MESSAGE_HEX SIGNATURE_HEX
// Prints "valid" (exit status 0) or "invalid" (exit status 1); bad input gives
// exit status 2.
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string_view>
#include <vector>

#include "nivora/update/ed25519.h"

namespace {

std::optional<std::vector<std::uint8_t>> decode_hex(std::string_view text) {
  auto nibble = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  if (text.size() % 2 != 0) return std::nullopt;
  std::vector<std::uint8_t> bytes;
  for (std::size_t i = 0; i < text.size(); i += 2) {
    const int high = nibble(text[i]);
    const int low = nibble(text[i + 1]);
    if (high < 0 || low < 0) return std::nullopt;
    bytes.push_back(static_cast<std::uint8_t>(high * 16 + low));
  }
  return bytes;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: ed25519-verify KEY_HEX MESSAGE_HEX SIGNATURE_HEX\n");
    return 2;
  }
  const auto key = decode_hex(argv[1]);
  const auto message = decode_hex(argv[2]);
  const auto signature = decode_hex(argv[3]);
  if (!key || key->size() != 32) {
    std::fprintf(stderr, "the key must be 32 bytes in hexadecimal\n");
    return 2;
  }
  if (!message) {
    std::fprintf(stderr, "the message must be hexadecimal\n");
    return 2;
  }
  if (!signature || signature->size() != 64) {
    std::fprintf(stderr, "the signature must be 64 bytes in hexadecimal\n");
    return 2;
  }
  const bool valid = nivora::update::ed25519_verify_strict(std::span<const std::uint8_t, 32>(key->data(), 32), *message,
                                                           std::span<const std::uint8_t, 64>(signature->data(), 64));
  std::puts(valid ? "valid" : "invalid");
  return valid ? 0 : 1;
}
