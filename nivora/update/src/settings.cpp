#include "nivora/update/settings.h"

#include <algorithm>

#include "environment.h"
#include "nivora/update/base64.h"
#include "nivora/update/text.h"

namespace nivora::update {

std::optional<Ed25519PublicKey> parse_update_key(std::string_view text) {
  const auto bytes = decode_base64(trim_white_space(text));
  if (!bytes || bytes->size() != 32) return std::nullopt;
  Ed25519PublicKey key{};
  std::copy(bytes->begin(), bytes->end(), key.begin());
  if (!ed25519_key_decodes(key)) return std::nullopt;
  return key;
}

std::optional<Ed25519PublicKey> update_key() { return parse_update_key(NIVORA_UPDATE_KEY); }

std::optional<std::string> choose_base_url(const std::optional<std::string>& environment_value,
                                           std::string_view built_in) {
  std::string_view chosen = environment_value ? std::string_view(*environment_value) : built_in;
  // Repeated so that a text of only white space and slashes switches updates off.
  for (std::size_t before = chosen.size() + 1; chosen.size() != before;) {
    before = chosen.size();
    chosen = trim_white_space(chosen);
    while (chosen.ends_with('/')) chosen.remove_suffix(1);
  }
  if (chosen.empty()) return std::nullopt;
  return std::string(chosen);
}

std::optional<std::string> update_base_url() {
  return choose_base_url(environment_text("NIVORA_UPDATE_URL"), NIVORA_UPDATE_BASE_URL);
}

}  // namespace nivora::update
