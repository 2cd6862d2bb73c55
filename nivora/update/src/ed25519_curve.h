// Ed25519 group arithmetic on libgcrypt's curve context, shared by verification
// and signing. Point encoding follows RFC 8032 section 5.1.2 and 5.1.3.
#pragma once

#include <gcrypt.h>

#include <array>
#include <cstdint>
#include <optional>
#include <span>

namespace nivora::update {

// Owns one libgcrypt big number.
class Mpi {
public:
  Mpi();
  explicit Mpi(gcry_mpi_t owned) : value_(owned) {}
  Mpi(Mpi&& other) noexcept : value_(other.value_) { other.value_ = nullptr; }
  Mpi& operator=(Mpi&& other) noexcept;
  Mpi(const Mpi&) = delete;
  Mpi& operator=(const Mpi&) = delete;
  ~Mpi();
  gcry_mpi_t get() const { return value_; }

private:
  gcry_mpi_t value_;
};

// Owns one libgcrypt curve point.
class Point {
public:
  explicit Point(gcry_mpi_point_t owned) : value_(owned) {}
  Point(Point&& other) noexcept : value_(other.value_) { other.value_ = nullptr; }
  Point& operator=(Point&&) = delete;
  Point(const Point&) = delete;
  Point& operator=(const Point&) = delete;
  ~Point();
  gcry_mpi_point_t get() const { return value_; }

private:
  gcry_mpi_point_t value_;
};

using Encoded = std::array<std::uint8_t, 32>;

class Curve {
public:
  Curve();
  ~Curve();
  Curve(const Curve&) = delete;
  Curve& operator=(const Curve&) = delete;

  // Decompresses a point; none when y is not below p or no x exists for it.
  std::optional<Point> decode(std::span<const std::uint8_t, 32> bytes) const;
  Encoded encode(const Point& point) const;

  Point base() const;
  Point multiply(const Mpi& scalar, const Point& point) const;
  Point add(const Point& a, const Point& b) const;
  Point negate(const Point& point) const;
  // A point of order 1, 2, 4 or 8: multiplying it by the cofactor gives the identity.
  bool has_small_order(const Point& point) const;

  const Mpi& order() const { return order_; }
  // Little-endian bytes as a number.
  static Mpi number_from_le(std::span<const std::uint8_t> bytes);
  // Little-endian bytes reduced modulo the group order L.
  Mpi reduce(std::span<const std::uint8_t> bytes) const;
  static std::array<std::uint8_t, 32> number_to_le(const Mpi& number);

private:
  gcry_ctx_t context_ = nullptr;
  Mpi prime_;
  Mpi order_;
  Mpi d_;
};

}  // namespace nivora::update
