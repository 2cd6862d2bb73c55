// The text form of the staged record, apart from the file and the checks that make
// a record usable.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "nivora/base/result.h"
#include "nivora/update/staging.h"

namespace nivora::update {

// None when the text is not a `Ready` object: required members missing, a member
// repeated or of another type. Members it does not know are ignored; `attempted`
// defaults to false and `sha256` to empty.
std::optional<Ready> parse_ready(std::string_view text);

// The compact object, members in the order version, path, attempted, sha256; an
// error when the version or the path is not valid Unicode.
Result<std::string> ready_to_json(const Ready& record);

}  // namespace nivora::update
