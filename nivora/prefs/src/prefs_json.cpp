/*
 * Reads the preferences with the JSON library's event (SAX) parser and writes them back as text
 * built by hand. PrefsReader tracks nesting depth to tell the root object's members (depth 1) from
 * values nested inside unknown keys, which are skipped. Each top-level key sets the current key,
 * and the value event that follows either assigns the matching field or rejects the text. The
 * first rejection stores a message and returns false, which stops the parse; parse_prefs_json then
 * turns that message into an invalid_input failure.
 */
#include "nivora/prefs/prefs_json.h"

#include <cstdint>
#include <set>
#include <utility>

#include <nlohmann/json.hpp>

namespace nivora {
namespace {

using json = nlohmann::json;

// `unknown` stands for any name not in the table; the value of such a key, whatever its type or
// depth, is accepted and ignored.
enum class Key : std::uint8_t {
  effect,
  intensity,
  paused,
  corner_radius,
  corners,
  frost_band,
  snow_amount,
  snow_thickness,
  snow_speed,
  icicles,
  auto_plow,
  unknown,
};

// A text as a JSON string literal: quoted, with control characters escaped.
std::string json_string(const std::string& text) {
  // Compact output without ASCII escaping. The replace handler puts U+FFFD in place of invalid
  // UTF-8 instead of throwing.
  return json(text).dump(-1, ' ', false, json::error_handler_t::replace);
}

Key key_of(std::string_view name) {
  static constexpr std::pair<std::string_view, Key> KEYS[] = {
      {"effect", Key::effect},
      {"intensity", Key::intensity},
      {"paused", Key::paused},
      {"corner_radius", Key::corner_radius},
      {"corners", Key::corners},
      {"frost_band", Key::frost_band},
      {"snow_amount", Key::snow_amount},
      {"snow_thickness", Key::snow_thickness},
      {"snow_speed", Key::snow_speed},
      {"icicles", Key::icicles},
      {"auto_plow", Key::auto_plow},
  };
  for (const auto& [text, key] : KEYS)
    if (text == name) return key;
  return Key::unknown;
}

// Builds the record straight from the parser's events, so a repeated key is seen
// (a document model would silently keep only one of the two values).
class PrefsReader {
public:
  using number_integer_t = json::number_integer_t;
  using number_unsigned_t = json::number_unsigned_t;
  using number_float_t = json::number_float_t;
  using string_t = json::string_t;
  using binary_t = json::binary_t;

  const Preferences& prefs() const { return prefs_; }
  const std::string& error() const { return error_; }

  // Null is allowed only for corner_radius, where it clears the custom radius. Nested inside an
  // unknown key it is ignored, and as the whole document it is rejected.
  bool null() {
    if (!at_member()) return skip_or_reject_root("null");
    if (current_ == Key::corner_radius) {
      prefs_.corner_radius.reset();
      return true;
    }
    return known_member_of_type("null");
  }

  bool boolean(bool value) {
    if (!at_member()) return skip_or_reject_root("booleano");
    if (current_ == Key::paused) prefs_.paused = value;
    else if (current_ == Key::icicles) prefs_.icicles = value;
    else if (current_ == Key::auto_plow) prefs_.auto_plow = value;
    else return known_member_of_type("booleano");
    return true;
  }

  // Integers and floats all become doubles, so "corner_radius": 12 stores 12.0.
  bool number_integer(number_integer_t value) { return number(static_cast<double>(value)); }
  bool number_unsigned(number_unsigned_t value) { return number(static_cast<double>(value)); }
  bool number_float(number_float_t value, const string_t& /*text*/) { return number(value); }

  bool string(string_t& value) {
    if (!at_member()) return skip_or_reject_root("texto");
    switch (current_) {
      // Any text is accepted for the effect; selected_effect() decides later whether it names an
      // effect kind.
      case Key::effect: prefs_.effect = value; return true;
      case Key::intensity: return set_level(prefs_.intensity, value);
      case Key::frost_band: return set_level(prefs_.frost_band, value);
      case Key::snow_amount: return set_level(prefs_.snow_amount, value);
      case Key::snow_thickness: return set_level(prefs_.snow_thickness, value);
      case Key::snow_speed: return set_level(prefs_.snow_speed, value);
      case Key::corners: {
        const auto corners = parse_corners(value);
        // For example, "corners": "round" is rejected, naming both the value and the key.
        if (!corners) return reject_value(value);
        prefs_.corners = *corners;
        return true;
      }
      default: return known_member_of_type("texto");
    }
  }

  bool binary(binary_t& /*value*/) { return reject("conteúdo binário inesperado"); }

  bool start_object(std::size_t /*size*/) { return open("objeto"); }
  bool end_object() { return close(); }
  bool start_array(std::size_t /*size*/) { return open("lista"); }
  bool end_array() { return close(); }

  // Only root-level keys are tracked. Keys inside nested objects belong to unknown members and may
  // repeat across them, while a repeated root key is rejected even when the key itself is unknown.
  bool key(string_t& name) {
    if (depth_ != 1) return true;
    if (!seen_.insert(name).second) return reject("chave repetida " + json_string(name));
    current_name_ = name;
    current_ = key_of(name);
    return true;
  }

  bool parse_error(std::size_t /*position*/, const std::string& /*last_token*/,
                   const nlohmann::detail::exception& error) {
    // Drop the library's "[json.exception.parse_error.101] " prefix; the rest names line and column.
    std::string text = error.what();
    if (const auto end = text.find("] "); text.starts_with("[json.exception") && end != std::string::npos)
      text.erase(0, end + 2);
    // Keeps a message already stored by reject().
    if (error_.empty()) error_ = text;
    return false;
  }

private:
  bool at_member() const { return depth_ == 1; }

  // A scalar either sits inside an unknown key's value (ignored) or is the whole document.
  bool skip_or_reject_root(const char* type) {
    // Depth 0 means the scalar is the entire document, as in the text `42`.
    if (depth_ == 0) return reject(std::string("esperado um objeto, encontrado ") + type);
    return true;
  }

  bool known_member_of_type(const char* type) {
    if (current_ == Key::unknown) return true;
    return reject("tipo errado em " + json_string(current_name_) + ": " + type);
  }

  bool number(double value) {
    if (!at_member()) return skip_or_reject_root("número");
    if (current_ != Key::corner_radius) return known_member_of_type("número");
    prefs_.corner_radius = value;
    return true;
  }

  bool set_level(Level& field, const std::string& value) {
    const auto level = parse_level(value);
    if (!level) return reject_value(value);
    field = *level;
    return true;
  }

  bool reject_value(const std::string& value) {
    return reject("valor " + json_string(value) + " não permitido em " + json_string(current_name_));
  }

  // The root must be an object. At depth 1, a known key given an object or array is a type error,
  // as in "paused": []. The contents of an unknown key's container only raise the depth and are
  // ignored until close().
  bool open(const char* type) {
    if (depth_ == 0 && std::string_view(type) != "objeto")
      return reject(std::string("esperado um objeto, encontrado ") + type);
    if (depth_ == 1 && current_ != Key::unknown) return known_member_of_type(type);
    ++depth_;
    return true;
  }

  bool close() {
    // The parser pairs every close with an earlier open, so the depth never goes below zero.
    --depth_;
    return true;
  }

  bool reject(std::string message) {
    error_ = std::move(message);
    return false;
  }

  Preferences prefs_;
  // Names of root-level keys seen so far, used to reject repeats.
  std::set<std::string> seen_;
  std::string current_name_;
  Key current_ = Key::unknown;
  // 0 outside the root, 1 inside the root object, and higher inside an unknown key's value.
  int depth_ = 0;
  std::string error_;
};

}  // namespace

Result<Preferences> parse_prefs_json(std::string_view text) {
  // The JSON library takes a NUL byte for the end of the text and would accept
  // whatever follows it; JSON allows no raw NUL anywhere.
  if (const auto nul = text.find('\0'); nul != std::string_view::npos)
    return fail("carácter NUL na posição " + std::to_string(nul), ErrorCode::invalid_input);
  PrefsReader reader;
  // Strict mode fails when anything but white space follows the root value.
  const bool ok = json::sax_parse(text, &reader, json::input_format_t::json, /*strict=*/true);
  // The fallback covers a failed parse that left no message.
  if (!ok) return fail(reader.error().empty() ? std::string("JSON inválido") : reader.error(), ErrorCode::invalid_input);
  return reader.prefs();
}

std::string prefs_to_json(const Preferences& prefs) {
  const std::pair<const char*, std::string> members[] = {
      {"effect", json_string(prefs.effect)},
      {"intensity", json_string(std::string(level_name(prefs.intensity)))},
      {"paused", prefs.paused ? "true" : "false"},
      {"corner_radius", prefs.corner_radius ? json(*prefs.corner_radius).dump() : "null"},
      {"corners", json_string(std::string(corners_name(prefs.corners)))},
      {"frost_band", json_string(std::string(level_name(prefs.frost_band)))},
      {"snow_amount", json_string(std::string(level_name(prefs.snow_amount)))},
      {"snow_thickness", json_string(std::string(level_name(prefs.snow_thickness)))},
      {"snow_speed", json_string(std::string(level_name(prefs.snow_speed)))},
      {"icicles", prefs.icicles ? "true" : "false"},
      {"auto_plow", prefs.auto_plow ? "true" : "false"},
  };
  std::string out = "{\n";
  for (std::size_t i = 0; i < std::size(members); ++i) {
    out += "  \"";
    out += members[i].first;
    out += "\": ";
    out += members[i].second;
    // The last member takes no comma, and the text ends at "}" with no final newline.
    out += i + 1 < std::size(members) ? ",\n" : "\n";
  }
  out += "}";
  return out;
}

}  // namespace nivora
