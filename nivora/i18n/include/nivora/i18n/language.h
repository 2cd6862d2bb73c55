// Which catalogue the user's display language selects.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace nivora {

// The catalogue for one language name such as "pt_AO" or "zh-Hant-HK"; "en" when none fits.
std::string_view catalogue_for_language(std::string_view name);

// Picks the catalogue for the first preferred name (English without any) and logs the choice.
std::string_view choose_language(const std::vector<std::string>& preferred);

// Reads an environment variable; nullptr when unset.
using EnvironmentLookup = std::function<const char*(const char*)>;

// The POSIX locale rules: LANGUAGE's ":"-separated list (unless the locale is C or POSIX),
// then the first set of LC_ALL, LC_MESSAGES and LANG, each without ".codeset" or "@modifier".
std::vector<std::string> languages_from_environment(const EnvironmentLookup& getenv);

// The user's preferred display languages, most preferred first: the Windows user
// preference list, or the locale environment elsewhere.
std::vector<std::string> system_ui_languages();

}  // namespace nivora
