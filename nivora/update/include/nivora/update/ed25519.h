// Strict Ed25519 signature verification (RFC 8032 with SHA-512).
#pragma once

#include <array>
#include <cstdint>
#include <span>

namespace nivora::update {

using Ed25519PublicKey = std::array<std::uint8_t, 32>;
using Ed25519Signature = std::array<std::uint8_t, 64>;

// True when the 32 bytes are the canonical encoding of a curve point.
bool ed25519_key_decodes(std::span<const std::uint8_t, 32> key);

// RFC 8032 verification with the extra rejections libsodium makes, so that one
// message has one valid signature per key: S must be below the group order L;
// the key and R must be canonically encoded and must not be points of small order.
// The equation is checked without the cofactor ([S]B = R + [k]A, compared as bytes).
bool ed25519_verify_strict(std::span<const std::uint8_t, 32> key, std::span<const std::uint8_t> message,
                           std::span<const std::uint8_t, 64> signature);

}  // namespace nivora::update
