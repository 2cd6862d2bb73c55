// Ed25519 key generation and signing (RFC 8032), for the release tool and tests.
// The program itself only verifies.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "nivora/update/ed25519.h"

namespace nivora::update {

// The 32-byte private seed of RFC 8032.
using Ed25519Seed = std::array<std::uint8_t, 32>;

// A fresh seed from libgcrypt's strongest random source.
Ed25519Seed ed25519_generate_seed();
Ed25519PublicKey ed25519_public_key(const Ed25519Seed& seed);
Ed25519Signature ed25519_sign(const Ed25519Seed& seed, std::span<const std::uint8_t> message);

}  // namespace nivora::update
