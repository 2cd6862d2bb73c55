/*
 * Implements Ed25519 point and scalar arithmetic on libgcrypt's Ed25519 curve context. Mpi and
 * Point each own one libgcrypt handle and release it when destroyed; a moved-from object holds
 * null. A Curve reads the prime p, group order L and coefficient d once when it is built. It then
 * decodes 32-byte encodings to points, encodes points back, and offers multiply, add and negate
 * for signing and verification. Numbers cross the byte boundary little-endian, as Ed25519
 * encodings require.
 */
#include "ed25519_curve.h"

#include <algorithm>
#include <stdexcept>
#include <vector>

#include "gcrypt_init.h"

namespace nivora::update {

Mpi::Mpi() : value_(gcry_mpi_new(0)) {}

// Self-assignment is skipped because releasing value_ first would free the number being taken
// over.
Mpi& Mpi::operator=(Mpi&& other) noexcept {
  if (this != &other) {
    gcry_mpi_release(value_);
    value_ = other.value_;
    other.value_ = nullptr;
  }
  return *this;
}

Mpi::~Mpi() { gcry_mpi_release(value_); }

Point::~Point() { gcry_mpi_point_release(value_); }

Curve::Curve() {
  ensure_gcrypt_ready();
  if (gcry_mpi_ec_new(&context_, nullptr, "Ed25519") != 0) throw std::runtime_error("curva Ed25519 indisponível");
  // The final argument 1 asks libgcrypt for a copy, which the Mpi then owns.
  prime_ = Mpi(gcry_mpi_ec_get_mpi("p", context_, 1));
  order_ = Mpi(gcry_mpi_ec_get_mpi("n", context_, 1));
  // libgcrypt keeps the Edwards coefficient d as the curve parameter "b".
  d_ = Mpi(gcry_mpi_ec_get_mpi("b", context_, 1));
}

Curve::~Curve() { gcry_ctx_release(context_); }

Mpi Curve::number_from_le(std::span<const std::uint8_t> bytes) {
  // Unsigned scan format reads big-endian, so the bytes are reversed first; for example,
  // little-endian 01 02 becomes 0x0201.
  std::vector<std::uint8_t> big_endian(bytes.rbegin(), bytes.rend());
  gcry_mpi_t number = nullptr;
  if (gcry_mpi_scan(&number, GCRYMPI_FMT_USG, big_endian.data(), big_endian.size(), nullptr) != 0)
    throw std::runtime_error("número inválido");
  return Mpi(number);
}

std::array<std::uint8_t, 32> Curve::number_to_le(const Mpi& number) {
  std::array<std::uint8_t, 32> big_endian{};
  std::size_t written = 0;
  // Zero is not printed, which leaves written at 0 and the result all zeros; a number wider than
  // 32 bytes makes the print fail and throws.
  if (gcry_mpi_cmp_ui(number.get(), 0) != 0 &&
      gcry_mpi_print(GCRYMPI_FMT_USG, big_endian.data(), big_endian.size(), &written, number.get()) != 0)
    throw std::runtime_error("número grande demais");
  // Right-align the minimal big-endian form, then flip it to little-endian.
  std::array<std::uint8_t, 32> result{};
  // Worked example: 0x0201 prints as 02 01 with written 2, and becomes 01 02 followed by thirty
  // zero bytes.
  for (std::size_t i = 0; i < written; ++i) result[i] = big_endian[written - 1 - i];
  return result;
}

Mpi Curve::reduce(std::span<const std::uint8_t> bytes) const {
  Mpi number = number_from_le(bytes);
  // Reduces in place; callers pass 64-byte SHA-512 digests, which can be far larger than L.
  gcry_mpi_mod(number.get(), number.get(), order_.get());
  return number;
}

std::optional<Point> Curve::decode(std::span<const std::uint8_t, 32> bytes) const {
  // The top bit of byte 31 carries the parity of x; the remaining 255 bits are y.
  const bool x_odd = (bytes[31] & 0x80) != 0;
  std::array<std::uint8_t, 32> y_bytes{};
  std::copy(bytes.begin(), bytes.end(), y_bytes.begin());
  y_bytes[31] &= 0x7F;
  const Mpi y = number_from_le(y_bytes);
  const gcry_mpi_t p = prime_.get();
  // A y at or above p is rejected, so each point has only one accepted encoding.
  if (gcry_mpi_cmp(y.get(), p) >= 0) return std::nullopt;

  // x^2 = u / v with u = y^2 - 1 and v = d y^2 + 1; candidate x = u v^3 (u v^7)^((p-5)/8).
  const Mpi one(gcry_mpi_set_ui(nullptr, 1));
  Mpi y2, u, v, v3, v7, t, x, check, exponent;
  gcry_mpi_mulm(y2.get(), y.get(), y.get(), p);
  gcry_mpi_subm(u.get(), y2.get(), one.get(), p);
  gcry_mpi_mulm(v.get(), d_.get(), y2.get(), p);
  gcry_mpi_addm(v.get(), v.get(), one.get(), p);
  gcry_mpi_mulm(v3.get(), v.get(), v.get(), p);
  gcry_mpi_mulm(v3.get(), v3.get(), v.get(), p);
  gcry_mpi_mulm(v7.get(), v3.get(), v3.get(), p);
  gcry_mpi_mulm(v7.get(), v7.get(), v.get(), p);
  gcry_mpi_mulm(t.get(), u.get(), v7.get(), p);
  // The exponent (p-5)/8 is formed by subtracting 5 and shifting right by 3.
  gcry_mpi_sub_ui(exponent.get(), p, 5);
  gcry_mpi_rshift(exponent.get(), exponent.get(), 3);
  gcry_mpi_powm(t.get(), t.get(), exponent.get(), p);
  gcry_mpi_mulm(x.get(), u.get(), v3.get(), p);
  gcry_mpi_mulm(x.get(), x.get(), t.get(), p);

  // If v x^2 equals u, the candidate is a root. If it equals -u, then x times a square root of -1
  // is a root. Any other value means no x exists and the bytes are not a point.
  gcry_mpi_mulm(check.get(), x.get(), x.get(), p);
  gcry_mpi_mulm(check.get(), check.get(), v.get(), p);
  if (gcry_mpi_cmp(check.get(), u.get()) != 0) {
    Mpi minus_u, zero(gcry_mpi_set_ui(nullptr, 0));
    gcry_mpi_subm(minus_u.get(), zero.get(), u.get(), p);
    if (gcry_mpi_cmp(check.get(), minus_u.get()) != 0) return std::nullopt;
    // Multiply by a square root of -1, 2^((p-1)/4).
    Mpi root(gcry_mpi_set_ui(nullptr, 2)), root_exponent;
    gcry_mpi_sub_ui(root_exponent.get(), p, 1);
    gcry_mpi_rshift(root_exponent.get(), root_exponent.get(), 2);
    gcry_mpi_powm(root.get(), root.get(), root_exponent.get(), p);
    gcry_mpi_mulm(x.get(), x.get(), root.get(), p);
  }
  const bool x_is_zero = gcry_mpi_cmp_ui(x.get(), 0) == 0;
  // x = 0 has no odd form, so a set sign bit with x zero is not a valid encoding.
  if (x_is_zero && x_odd) return std::nullopt;
  // Picks the root whose low bit matches the sign bit by replacing x with p - x.
  if ((gcry_mpi_test_bit(x.get(), 0) != 0) != x_odd) gcry_mpi_sub(x.get(), p, x.get());
  // The point is built in projective coordinates with z = 1.
  return Point(gcry_mpi_point_set(nullptr, x.get(), y.get(), one.get()));
}

Encoded Curve::encode(const Point& point) const {
  Mpi x, y;
  // Projective coordinates are converted to affine before encoding, so equal points give equal
  // bytes.
  gcry_mpi_ec_get_affine(x.get(), y.get(), point.get(), context_);
  Encoded bytes = number_to_le(y);
  if (gcry_mpi_test_bit(x.get(), 0)) bytes[31] |= 0x80;
  return bytes;
}

Point Curve::base() const { return Point(gcry_mpi_ec_get_point("g", context_, 1)); }

Point Curve::multiply(const Mpi& scalar, const Point& point) const {
  Point result(gcry_mpi_point_new(0));
  gcry_mpi_ec_mul(result.get(), scalar.get(), point.get(), context_);
  return result;
}

Point Curve::add(const Point& a, const Point& b) const {
  Point result(gcry_mpi_point_new(0));
  gcry_mpi_ec_add(result.get(), a.get(), b.get(), context_);
  return result;
}

Point Curve::negate(const Point& point) const {
  Mpi x, y, negated_x;
  const Mpi one(gcry_mpi_set_ui(nullptr, 1)), zero(gcry_mpi_set_ui(nullptr, 0));
  gcry_mpi_ec_get_affine(x.get(), y.get(), point.get(), context_);
  // On this Edwards curve, negation maps (x, y) to (-x, y).
  gcry_mpi_subm(negated_x.get(), zero.get(), x.get(), prime_.get());
  return Point(gcry_mpi_point_set(nullptr, negated_x.get(), y.get(), one.get()));
}

bool Curve::has_small_order(const Point& point) const {
  const Mpi cofactor(gcry_mpi_set_ui(nullptr, 8));
  const Point multiple = multiply(cofactor, point);
  Mpi x, y;
  gcry_mpi_ec_get_affine(x.get(), y.get(), multiple.get(), context_);
  // The identity here is (0, 1), so small order means 8P has affine x = 0 and y = 1.
  return gcry_mpi_cmp_ui(x.get(), 0) == 0 && gcry_mpi_cmp_ui(y.get(), 1) == 0;
}

}  // namespace nivora::update
