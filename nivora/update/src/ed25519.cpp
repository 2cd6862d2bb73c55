#include "nivora/update/ed25519.h"

#include <gcrypt.h>

#include <algorithm>

#include "ed25519_curve.h"

namespace nivora::update {

bool ed25519_key_decodes(std::span<const std::uint8_t, 32> key) { return Curve().decode(key).has_value(); }

bool ed25519_verify_strict(std::span<const std::uint8_t, 32> key, std::span<const std::uint8_t> message,
                           std::span<const std::uint8_t, 64> signature) {
  const Curve curve;
  const auto r_bytes = signature.first<32>();
  const auto s_bytes = signature.last<32>();

  const Mpi s = Curve::number_from_le(s_bytes);
  if (gcry_mpi_cmp(s.get(), curve.order().get()) >= 0) return false;

  const std::optional<Point> a = curve.decode(key);
  if (!a || curve.has_small_order(*a)) return false;
  // An R that does not decode can never equal the computed encoding below; one that
  // decodes to a small-order point would let a signature pass for many keys.
  if (const std::optional<Point> r = curve.decode(r_bytes); r && curve.has_small_order(*r)) return false;

  unsigned char digest[64];
  gcry_md_hd_t sha512 = nullptr;
  if (gcry_md_open(&sha512, GCRY_MD_SHA512, 0) != 0) return false;
  gcry_md_write(sha512, r_bytes.data(), r_bytes.size());
  gcry_md_write(sha512, key.data(), key.size());
  gcry_md_write(sha512, message.data(), message.size());
  std::copy_n(gcry_md_read(sha512, GCRY_MD_SHA512), 64, digest);
  gcry_md_close(sha512);
  const Mpi k = curve.reduce(digest);

  // [S]B - [k]A must encode to exactly the bytes of R.
  const Point sb = curve.multiply(s, curve.base());
  const Point minus_ka = curve.negate(curve.multiply(k, *a));
  const Encoded computed = curve.encode(curve.add(sb, minus_ka));
  return std::equal(computed.begin(), computed.end(), r_bytes.begin());
}

}  // namespace nivora::update
