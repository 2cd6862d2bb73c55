/*
 * Generates Ed25519 seeds and derives public keys and signatures from them with the Curve
 * arithmetic. A seed is expanded through SHA-512 into a clamped secret scalar a and a nonce
 * prefix. Signing hashes the prefix with the message to get the nonce r, computes R = rB and k =
 * SHA-512(R, A, M) mod L, and returns R followed by S = k a + r mod L.
 */
#include "nivora/update/ed25519_sign.h"

#include <gcrypt.h>

#include <algorithm>
#include <vector>

#include "ed25519_curve.h"
#include "gcrypt_init.h"

namespace nivora::update {
namespace {

using Digest = std::array<std::uint8_t, 64>;

Digest sha512(std::initializer_list<std::span<const std::uint8_t>> parts) {
  gcry_md_hd_t handle = nullptr;
  gcry_md_open(&handle, GCRY_MD_SHA512, 0);
  for (const auto part : parts) gcry_md_write(handle, part.data(), part.size());
  Digest digest{};
  std::copy_n(gcry_md_read(handle, GCRY_MD_SHA512), digest.size(), digest.begin());
  gcry_md_close(handle);
  return digest;
}

// The secret scalar a (clamped first half of SHA-512(seed)) and the nonce prefix.
struct Expanded {
  Mpi scalar;
  std::array<std::uint8_t, 32> prefix{};
};

Expanded expand(const Ed25519Seed& seed) {
  Digest h = sha512({seed});
  // Clamping clears the low 3 bits, making the scalar a multiple of 8, and sets bit 254 while
  // clearing bit 255.
  h[0] &= 248;
  h[31] &= 127;
  h[31] |= 64;
  Expanded expanded{Curve::number_from_le(std::span(h).first<32>()), {}};
  std::copy(h.begin() + 32, h.end(), expanded.prefix.begin());
  // Wipes the local digest once both halves are copied out.
  std::fill(h.begin(), h.end(), std::uint8_t{0});
  return expanded;
}

}  // namespace

Ed25519Seed ed25519_generate_seed() {
  ensure_gcrypt_ready();
  Ed25519Seed seed{};
  // Seeds come from libgcrypt's strongest random level, after the library has been readied.
  gcry_randomize(seed.data(), seed.size(), GCRY_VERY_STRONG_RANDOM);
  return seed;
}

Ed25519PublicKey ed25519_public_key(const Ed25519Seed& seed) {
  const Curve curve;
  const Expanded expanded = expand(seed);
  return curve.encode(curve.multiply(expanded.scalar, curve.base()));
}

Ed25519Signature ed25519_sign(const Ed25519Seed& seed, std::span<const std::uint8_t> message) {
  const Curve curve;
  const Expanded expanded = expand(seed);
  const Encoded public_key = curve.encode(curve.multiply(expanded.scalar, curve.base()));

  // The nonce depends only on the prefix and the message, so signing the same message twice gives
  // the same signature.
  const Mpi r = curve.reduce(sha512({expanded.prefix, message}));
  const Encoded r_bytes = curve.encode(curve.multiply(r, curve.base()));
  const Mpi k = curve.reduce(sha512({r_bytes, public_key, message}));

  Mpi s;
  gcry_mpi_mulm(s.get(), k.get(), expanded.scalar.get(), curve.order().get());
  gcry_mpi_addm(s.get(), s.get(), r.get(), curve.order().get());

  Ed25519Signature signature{};
  std::copy(r_bytes.begin(), r_bytes.end(), signature.begin());
  const auto s_bytes = Curve::number_to_le(s);
  std::copy(s_bytes.begin(), s_bytes.end(), signature.begin() + 32);
  return signature;
}

}  // namespace nivora::update
