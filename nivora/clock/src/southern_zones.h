// The built-in list of southern-hemisphere time zones.
#pragma once

#include <span>
#include <string_view>

#include "nivora/clock/season.h"

namespace nivora {

// Sorted in ascending byte order.
std::span<const std::string_view> southern_zones();

}  // namespace nivora
