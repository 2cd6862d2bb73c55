// Reading environment variables as UTF-8 text on every platform.
#pragma once

#include <optional>
#include <string>

namespace nivora::update {

// The variable's value; none when it is unset or not valid Unicode.
std::optional<std::string> environment_text(const char* name);

}  // namespace nivora::update
