// JSON parsing that remembers which object members appeared more than once
// (the JSON library keeps only the last one silently).
#pragma once

#include <nlohmann/json.hpp>

#include <optional>
#include <set>
#include <string>
#include <string_view>

namespace nivora::update {

// Thrown by the member readers below; parse functions turn it into "none".
struct InvalidDocument {};

class StrictJson {
public:
  // None when the text is not JSON (trailing content and invalid UTF-8 included).
  static std::optional<StrictJson> parse(std::string_view text);

  const nlohmann::json& root() const { return root_; }

  // The member `name` of the object at `pointer` ("" for the root): nullptr when
  // absent; InvalidDocument when it appears twice.
  const nlohmann::json* member(const nlohmann::json& object, const std::string& pointer,
                               const std::string& name) const;
  // As `member`, and InvalidDocument when absent too.
  const nlohmann::json& required(const nlohmann::json& object, const std::string& pointer,
                                 const std::string& name) const;

  static std::string child_pointer(const std::string& pointer, const std::string& name);

private:
  nlohmann::json root_;
  std::set<std::string> duplicated_;  // JSON pointers of repeated members
};

// Typed reads that throw InvalidDocument on another JSON type or an out-of-range number.
const std::string& as_string(const nlohmann::json& value);
std::uint64_t as_unsigned(const nlohmann::json& value, std::uint64_t max);
bool as_bool(const nlohmann::json& value);
const nlohmann::json& as_object(const nlohmann::json& value);

}  // namespace nivora::update
