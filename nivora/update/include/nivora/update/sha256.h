// Incremental SHA-256, fed piece by piece while a package streams in.
#pragma once

#include <cstdint>
#include <span>
#include <string>

struct gcry_md_handle;  // libgcrypt's digest context

namespace nivora::update {

class Sha256 {
public:
  Sha256();
  ~Sha256();
  Sha256(const Sha256&) = delete;
  Sha256& operator=(const Sha256&) = delete;

  void update(std::span<const std::uint8_t> bytes);
  // The digest as 64 lower-case hexadecimal characters; the object is spent afterwards.
  std::string finish_hex();

private:
  ::gcry_md_handle* handle_ = nullptr;
};

}  // namespace nivora::update
