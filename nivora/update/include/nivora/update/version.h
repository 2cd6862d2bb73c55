// Version texts and how they compare with the running version.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "nivora/base/version.h"

namespace nivora::update {

inline constexpr std::string_view RUNNING_VERSION = PRODUCT_VERSION;

// Leading "v"s removed, cut at the first "-" or "+", split at ".", each piece a
// decimal number (0 when empty, not all digits, or too large for 64 bits).
std::vector<std::uint64_t> parse_version(std::string_view text);

// True when `text` is newer than `current`; missing positions count as 0.
bool is_newer_version(std::string_view text, std::string_view current = RUNNING_VERSION);

}  // namespace nivora::update
