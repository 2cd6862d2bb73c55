#include "nivora/i18n/translator.h"

#include <utility>

namespace nivora {
namespace {

void replace_all(std::string& text, std::string_view pattern, std::string_view replacement) {
  for (auto at = text.find(pattern); at != std::string::npos; at = text.find(pattern, at + replacement.size()))
    text.replace(at, pattern.size(), replacement);
}

}  // namespace

Translator::Translator(std::string code, Catalogue chosen, Catalogue english)
    : code_(std::move(code)), chosen_(std::move(chosen)), english_(std::move(english)) {}

std::string Translator::tr(std::string_view key, std::initializer_list<Placeholder> placeholders) const {
  std::string text;
  if (const auto found = chosen_.find(key); found != chosen_.end()) text = found->second;
  else if (const auto fallback = english_.find(key); fallback != english_.end()) text = fallback->second;
  else text = key;

  for (const Placeholder& placeholder : placeholders) {
    std::string pattern = "{";
    pattern += placeholder.name;
    pattern += '}';
    replace_all(text, pattern, placeholder.text);
  }
  return text;
}

Translator load_catalogues(std::string_view code) {
  const std::string_view english_text = *embedded_catalogue("en");
  const auto chosen_text = embedded_catalogue(code);
  if (!chosen_text) return Translator("en", parse_catalogue(english_text), parse_catalogue(english_text));
  return Translator(std::string(code), parse_catalogue(*chosen_text), parse_catalogue(english_text));
}

}  // namespace nivora
