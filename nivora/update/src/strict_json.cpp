#include "strict_json.h"

#include <vector>

namespace nivora::update {
namespace {

using nlohmann::json;

// One open object or array while parsing.
struct Frame {
  bool is_object = false;
  std::string pointer;
  std::string last_key;
  std::set<std::string> keys;
};

}  // namespace

std::string StrictJson::child_pointer(const std::string& pointer, const std::string& name) {
  std::string escaped;
  for (const char c : name) {
    if (c == '~') escaped += "~0";
    else if (c == '/') escaped += "~1";
    else escaped += c;
  }
  return pointer + "/" + escaped;
}

std::optional<StrictJson> StrictJson::parse(std::string_view text) {
  StrictJson document;
  std::vector<Frame> stack;
  auto open = [&](bool is_object) {
    std::string pointer;
    if (!stack.empty())
      pointer = stack.back().is_object ? child_pointer(stack.back().pointer, stack.back().last_key)
                                       : stack.back().pointer + "/-";
    stack.push_back(Frame{is_object, std::move(pointer), {}, {}});
  };
  const json::parser_callback_t track = [&](int, json::parse_event_t event, json& parsed) {
    switch (event) {
      case json::parse_event_t::object_start: open(true); break;
      case json::parse_event_t::array_start: open(false); break;
      case json::parse_event_t::object_end:
      case json::parse_event_t::array_end: stack.pop_back(); break;
      case json::parse_event_t::key: {
        Frame& frame = stack.back();
        frame.last_key = parsed.get<std::string>();
        if (!frame.keys.insert(frame.last_key).second)
          document.duplicated_.insert(child_pointer(frame.pointer, frame.last_key));
        break;
      }
      case json::parse_event_t::value: break;
    }
    return true;
  };
  try {
    document.root_ = json::parse(text.begin(), text.end(), track);
  } catch (const json::exception&) {
    return std::nullopt;
  }
  return document;
}

const json* StrictJson::member(const json& object, const std::string& pointer, const std::string& name) const {
  if (duplicated_.count(child_pointer(pointer, name))) throw InvalidDocument{};
  const auto found = object.find(name);
  return found == object.end() ? nullptr : &*found;
}

const json& StrictJson::required(const json& object, const std::string& pointer, const std::string& name) const {
  const json* value = member(object, pointer, name);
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
