/*
 * Maps language names to catalogue codes and collects the user's preferred names from the POSIX
 * locale environment. Names are normalised to lowercase with hyphens, then matched on their
 * primary subtag. Portuguese is split by region and every Chinese variant is sent to zh-CN.
 */
#include "nivora/i18n/language.h"

#include <algorithm>

#include "nivora/i18n/catalogue.h"
#include "nivora/log.h"

namespace nivora {
namespace {

// Languages whose catalogue code is their primary subtag.
constexpr std::string_view DIRECT_CODES[] = {"en", "es", "fr", "de", "it", "ru", "uk", "pl", "nl", "tr", "ja", "ko"};

// Only ASCII letters are lowercased, and underscores become hyphens: "pt_AO" becomes "pt-ao".
std::string normalise(std::string_view name) {
  std::string out(name);
  for (char& c : out) {
    if (c == '_') c = '-';
    else if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

// Drops ".codeset" and "@modifier" from a POSIX locale name such as "pt_PT.UTF-8@euro".
std::string locale_language(std::string_view locale) {
  return std::string(locale.substr(0, locale.find_first_of(".@")));
}

}  // namespace

std::string_view catalogue_for_language(std::string_view name) {
  const std::string normalised = normalise(name);
  // For "zh-hant-hk" the primary subtag is "zh". A name without a hyphen is its own primary, and
  // an empty name gives an empty primary, which falls through to "en".
  const std::string_view primary = std::string_view(normalised).substr(0, normalised.find('-'));
  if (primary == "pt") {
    // The region may appear anywhere after the primary: "pt-ao" contains "-ao" and gives pt-PT,
    // while "pt-br" or plain "pt" gives pt-BR.
    const bool portugal_or_africa = normalised.find("-pt") != std::string::npos ||
                                    normalised.find("-ao") != std::string::npos ||
                                    normalised.find("-mz") != std::string::npos;
    return portugal_or_africa ? "pt-PT" : "pt-BR";
  }
  if (primary == "zh") return "zh-CN";
  for (std::string_view code : DIRECT_CODES)
    if (primary == code) return code;
  return "en";
}

std::string_view choose_language(const std::vector<std::string>& preferred) {
  // Only the most preferred name counts; an empty list maps to English through the empty name.
  const std::string_view name = preferred.empty() ? std::string_view() : std::string_view(preferred.front());
  const std::string_view code = catalogue_for_language(name);
  log::info("nivora_app::i18n", "idioma do sistema {} → {}", name, code);
  return code;
}

std::vector<std::string> languages_from_environment(const EnvironmentLookup& getenv) {
  auto value = [&](const char* variable) -> std::string_view {
    const char* text = getenv(variable);
    return text ? std::string_view(text) : std::string_view();
  };
  std::string_view locale;
  // The first non-empty value of these wins; an empty value counts as unset.
  for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    locale = value(variable);
    if (!locale.empty()) break;
  }
  const std::string locale_name = locale_language(locale);
  // gettext ignores LANGUAGE under the C locale, which means "untranslated".
  const bool untranslated = locale_name == "C" || locale_name == "POSIX";

  std::vector<std::string> languages;
  // LANGUAGE="pt_BR:en" with LANG="de_DE.UTF-8" gives pt_BR, en, de_DE; with LC_ALL="C.UTF-8",
  // LANGUAGE is skipped and the list is just C.
  std::string_view list = untranslated ? std::string_view() : value("LANGUAGE");
  while (!list.empty()) {
    const auto colon = list.find(':');
    const std::string entry = locale_language(list.substr(0, colon));
    // Empty entries, such as between two colons, are skipped.
    if (!entry.empty()) languages.push_back(entry);
    list = colon == std::string_view::npos ? std::string_view() : list.substr(colon + 1);
  }
  // The locale itself always comes last, after every LANGUAGE entry.
  if (!locale_name.empty()) languages.push_back(locale_name);
  return languages;
}

}  // namespace nivora
