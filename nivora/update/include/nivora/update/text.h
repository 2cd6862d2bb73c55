// Text checks shared by the update documents: UTF-8 validity and white-space trimming.
#pragma once

#include <string_view>

namespace nivora::update {

// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
bool is_valid_utf8(std::string_view bytes);

// Removes leading and trailing Unicode white space (the White_Space property) from
// valid UTF-8 text.
std::string_view trim_white_space(std::string_view text);

}  // namespace nivora::update
