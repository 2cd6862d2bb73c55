// JSON parsing for the update documents: bounded in size and nesting, and aware of
// object members that appear more than once (the JSON library keeps only the last
// one silently).
#pragma once

#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace nivora::update {

// A signed update document is well under 2 KiB and `ready.json` holds one path;
// anything this long is not one of them and is refused before it is parsed.
inline constexpr std::size_t MAX_DOCUMENT_BYTES = 256 * 1024;
// The records nest two levels deep; the limit leaves room for members added later
// and keeps the recursive parts of the JSON library far from the stack's end.
inline constexpr std::size_t MAX_NESTING = 32;

// Thrown by the member readers below; parse functions turn it into "none".
struct InvalidDocument {};

// None when the text is not one JSON value with nothing but white space after it
// (a NUL byte included), is not UTF-8, is longer than MAX_DOCUMENT_BYTES or nests
// deeper than MAX_NESTING. The memory used grows linearly with the text.
std::optional<nlohmann::json> parse_strict_json(std::string_view text);

// The member `name` of an object from `parse_strict_json`: nullptr when absent;
// InvalidDocument when it appears more than once.
const nlohmann::json* member(const nlohmann::json& object, const char* name);
// As `member`, and InvalidDocument when absent too.
const nlohmann::json& required_member(const nlohmann::json& object, const char* name);

// Typed reads that throw InvalidDocument on another JSON type or an out-of-range number.
const std::string& as_string(const nlohmann::json& value);
std::uint64_t as_unsigned(const nlohmann::json& value, std::uint64_t max);
bool as_bool(const nlohmann::json& value);
const nlohmann::json& as_object(const nlohmann::json& value);

}  // namespace nivora::update
