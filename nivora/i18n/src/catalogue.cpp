/*
 * Looks up compiled-in catalogue texts by code and parses catalogue text, one line at a time, into
 * a key-value map.
 */
#include "nivora/i18n/catalogue.h"

#include "embedded_catalogues.h"

namespace nivora {
namespace {

std::string_view trim(std::string_view text) {
  // CR is in the set, so the CR of a CR LF line end is removed along with other spaces.
  constexpr std::string_view SPACE = " \t\r\n\v\f";
  const auto first = text.find_first_not_of(SPACE);
  // A line of only spaces becomes empty and is then skipped like a comment.
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(SPACE) - first + 1);
}

}  // namespace

std::optional<std::string_view> embedded_catalogue(std::string_view code) {
  for (const EmbeddedCatalogue& catalogue : EMBEDDED_CATALOGUES)
    if (catalogue.code == code) return catalogue.text;
  return std::nullopt;
}

Catalogue parse_catalogue(std::string_view text) {
  Catalogue catalogue;
  while (!text.empty()) {
    const auto end = text.find('\n');
    std::string_view line = text.substr(0, end);
    // The last line needs no LF: when none is found, the rest is taken whole and the loop ends.
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);

    line = trim(line);
    if (line.empty() || line.front() == '#') continue;
    const auto equals = line.find('=');
    if (equals == std::string_view::npos) continue;
    // Only the first = splits, so " a = b=c " gives key "a" and value "b=c"; insert_or_assign lets
    // a repeated key overwrite the earlier value.
    catalogue.insert_or_assign(std::string(trim(line.substr(0, equals))), std::string(trim(line.substr(equals + 1))));
  }
  return catalogue;
}

}  // namespace nivora
