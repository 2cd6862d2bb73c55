// Where updates come from and who signs them.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "nivora/update/ed25519.h"

namespace nivora::update {

// The compiled-in verifying key; none when its text is not canonical base64 of a
// 32-byte curve point.
std::optional<Ed25519PublicKey> update_key();
std::optional<Ed25519PublicKey> parse_update_key(std::string_view text);

// NIVORA_UPDATE_URL when set and valid Unicode, otherwise the built-in address;
// trimmed, trailing "/" removed; none (updates off) when nothing is left.
// Read afresh on every call.
std::optional<std::string> update_base_url();
std::optional<std::string> choose_base_url(const std::optional<std::string>& environment_value,
                                           std::string_view built_in);

}  // namespace nivora::update
