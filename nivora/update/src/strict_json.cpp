#include "strict_json.h"

#include <string>
#include <utility>
#include <vector>

namespace nivora::update {
namespace {

using nlohmann::json;

// JSON text never produces a binary value, so one can stand for "this member was
// given more than once" right where the member's value would be.
json duplicate_marker() { return json::binary({}); }

// Builds the document from the parser's events. Only the open containers are
// remembered (one pointer each), and a member seen twice is marked in place, so
// memory follows the size of the text and nothing else.
class DocumentBuilder {
public:
  using number_integer_t = json::number_integer_t;
  using number_unsigned_t = json::number_unsigned_t;
  using number_float_t = json::number_float_t;
  using string_t = json::string_t;
  using binary_t = json::binary_t;

  json take_root() { return std::move(root_); }

  bool null() { return place(json()); }
  bool boolean(bool value) { return place(json(value)); }
  bool number_integer(number_integer_t value) { return place(json(value)); }
  bool number_unsigned(number_unsigned_t value) { return place(json(value)); }
  bool number_float(number_float_t value, const string_t& /*text*/) { return place(json(value)); }
  bool string(string_t& value) { return place(json(std::move(value))); }
  bool binary(binary_t& /*value*/) { return false; }  // not produced by JSON text

  bool start_object(std::size_t /*size*/) { return open(json::object()); }
  bool start_array(std::size_t /*size*/) { return open(json::array()); }
  bool end_object() { return close(); }
  bool end_array() { return close(); }

  bool key(string_t& name) {
    duplicate_key_ = open_.back().value->contains(name);
    key_ = std::move(name);
    return true;
  }

  bool parse_error(std::size_t /*position*/, const std::string& /*last_token*/,
                   const nlohmann::detail::exception& /*error*/) {
    return false;
  }

private:
  struct Open {
    json* value;
    bool duplicate;  // replaced by the marker once it is complete
  };

  // Stores a value in the innermost open container (or as the root) and says
  // where it went and whether it repeats a member of its object.
  std::pair<json*, bool> store(json&& value) {
    if (open_.empty()) {
      root_ = std::move(value);
      return {&root_, false};
    }
    json& parent = *open_.back().value;
    if (parent.is_array()) {
      parent.push_back(std::move(value));
      return {&parent.back(), false};
    }
    json& slot = parent[key_];
    slot = std::move(value);
    return {&slot, duplicate_key_};
  }

  bool place(json&& value) {
    const auto [slot, duplicate] = store(std::move(value));
    if (duplicate) *slot = duplicate_marker();
    return true;
  }

  bool open(json&& container) {
    if (open_.size() >= MAX_NESTING) return false;
    const auto [slot, duplicate] = store(std::move(container));
    open_.push_back(Open{slot, duplicate});
    return true;
  }

  bool close() {
    if (open_.back().duplicate) *open_.back().value = duplicate_marker();
    open_.pop_back();
    return true;
  }

  json root_;
  std::vector<Open> open_;
  std::string key_;
  bool duplicate_key_ = false;
};

}  // namespace

std::optional<json> parse_strict_json(std::string_view text) {
  // The JSON library takes a NUL byte for the end of the text and would accept
  // whatever follows it; JSON allows no raw NUL anywhere.
  if (text.size() > MAX_DOCUMENT_BYTES || text.find('\0') != std::string_view::npos) return std::nullopt;
  DocumentBuilder builder;
  if (!json::sax_parse(text.begin(), text.end(), &builder, json::input_format_t::json, /*strict=*/true))
    return std::nullopt;
  return builder.take_root();
}

const json* member(const json& object, const char* name) {
  const auto found = object.find(name);
  if (found == object.end()) return nullptr;
  if (found->is_binary()) throw InvalidDocument{};
  return &*found;
}

const json& required_member(const json& object, const char* name) {
  const json* value = member(object, name);
  if (!value) throw InvalidDocument{};
  return *value;
}

const std::string& as_string(const json& value) {
  if (!value.is_string()) throw InvalidDocument{};
  return value.get_ref<const std::string&>();
}

std::uint64_t as_unsigned(const json& value, std::uint64_t max) {
  if (value.is_number_unsigned()) {
    const auto number = value.get<std::uint64_t>();
    if (number <= max) return number;
  } else if (value.is_number_integer() && value.get<std::int64_t>() == 0) {
    return 0;  // "-0"
  }
  throw InvalidDocument{};
}

bool as_bool(const json& value) {
  if (!value.is_boolean()) throw InvalidDocument{};
  return value.get<bool>();
}

const json& as_object(const json& value) {
  if (!value.is_object()) throw InvalidDocument{};
  return value;
}

}  // namespace nivora::update
