// Message catalogues: lines of "key = value", one embedded text per language.
#pragma once

#include <array>
#include <cstddef>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace nivora {

inline constexpr std::size_t CATALOGUE_COUNT = 15;
// Every embedded catalogue, in the order they are stored.
inline constexpr std::array<std::string_view, CATALOGUE_COUNT> CATALOGUE_CODES = {
    "en", "pt-BR", "pt-PT", "es", "fr", "de", "it", "ru", "uk", "pl", "nl", "tr", "ja", "ko", "zh-CN"};

using Catalogue = std::map<std::string, std::string, std::less<>>;

// The embedded text of a catalogue, exactly as stored; nothing for an unknown code.
std::optional<std::string_view> embedded_catalogue(std::string_view code);

// Lines end at LF (a CR before it is dropped) and are trimmed; empty lines and lines
// starting with "#" are comments. Other lines split at the first "=" into the trimmed key
// and value; lines without "=" are ignored and a repeated key keeps its last value.
Catalogue parse_catalogue(std::string_view text);

}  // namespace nivora
