#include "nivora/update/sha256.h"

#include <gcrypt.h>

#include <stdexcept>

#include "gcrypt_init.h"

namespace nivora::update {

Sha256::Sha256() {
  ensure_gcrypt_ready();
  if (gcry_md_open(&handle_, GCRY_MD_SHA256, 0) != 0) throw std::runtime_error("SHA-256 indisponível");
}

Sha256::~Sha256() { gcry_md_close(handle_); }

void Sha256::update(std::span<const std::uint8_t> bytes) { gcry_md_write(handle_, bytes.data(), bytes.size()); }

std::string Sha256::finish_hex() {
  constexpr char DIGITS[] = "0123456789abcdef";
  const unsigned char* digest = gcry_md_read(handle_, GCRY_MD_SHA256);
  std::string hex;
  hex.reserve(64);
  for (int i = 0; i < 32; ++i) {
    hex += DIGITS[digest[i] >> 4];
    hex += DIGITS[digest[i] & 0x0F];
  }
  return hex;
}

}  // namespace nivora::update
