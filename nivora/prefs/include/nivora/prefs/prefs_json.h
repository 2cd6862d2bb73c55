// The text form of the preferences: a strict reader and the canonical writer.
#pragma once

#include <string>
#include <string_view>

#include "nivora/base/result.h"
#include "nivora/prefs/preferences.h"

namespace nivora {

// Reads one JSON object. Missing keys keep their defaults and unknown keys are ignored;
// a repeated key, a value outside its set, a value of the wrong type or anything but
// white space after the object rejects the whole text (invalid_input, saying why).
Result<Preferences> parse_prefs_json(std::string_view text);

// The file's form: every key, in a fixed order, one per line, indented by two spaces.
std::string prefs_to_json(const Preferences& prefs);

}  // namespace nivora
