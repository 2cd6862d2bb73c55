#include <gtest/gtest.h>

#include <map>

#include "nivora/i18n/catalogue.h"
#include "nivora/i18n/language.h"
#include "nivora/log.h"

namespace nivora {
namespace {

TEST(ChooseLanguage, MapsNamesToCatalogues) {
  const std::pair<const char*, const char*> cases[] = {
      {"pt-AO", "pt-PT"},   {"pt_MZ", "pt-PT"},      {"pt-PT", "pt-PT"},  {"PT_pt", "pt-PT"}, {"pt", "pt-BR"},
      {"pt-BR", "pt-BR"},   {"zh-TW", "zh-CN"},      {"zh-Hant-HK", "zh-CN"}, {"zh", "zh-CN"},
      {"EN-gb", "en"},      {"sr-Latn-RS", "en"},    {"", "en"},          {"-", "en"},        {"de-CH", "de"},
      {"ja-JP", "ja"},      {"ko_KR", "ko"},         {"uk-UA", "uk"},     {"nl-BE", "nl"},    {"tr", "tr"},
      {"fil-PH", "en"},     {"ptx", "en"},           {"esperanto", "en"},
  };
  for (const auto& [name, code] : cases) EXPECT_EQ(catalogue_for_language(name), code) << name;
}

TEST(ChooseLanguage, UsesTheFirstNameAndLogsTheChoice) {
  log::Capture capture;
  EXPECT_EQ(choose_language({"pt_AO", "de-DE"}), "pt-PT");
  EXPECT_EQ(choose_language({}), "en");
  const std::vector<std::string> expected = {"INFO nivora_app::i18n: idioma do sistema pt_AO → pt-PT",
                                             "INFO nivora_app::i18n: idioma do sistema  → en"};
  EXPECT_EQ(capture.lines(), expected);
}

TEST(LanguagesFromEnvironment, FollowsTheLocaleRules) {
  struct Case {
    std::map<std::string, std::string> environment;
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      {{}, {}},
      {{{"LANG", "pt_PT.UTF-8"}}, {"pt_PT"}},
      {{{"LANG", "de_DE.UTF-8"}, {"LC_MESSAGES", "fr_FR@euro"}}, {"fr_FR"}},
      {{{"LANG", "de_DE"}, {"LC_MESSAGES", "fr_FR"}, {"LC_ALL", "ja_JP.eucJP"}}, {"ja_JP"}},
      {{{"LANG", "de_DE"}, {"LC_ALL", ""}}, {"de_DE"}},
      {{{"LANGUAGE", "pt_BR:en::es.UTF-8"}, {"LANG", "de_DE.UTF-8"}}, {"pt_BR", "en", "es", "de_DE"}},
      {{{"LANGUAGE", "pt_BR"}, {"LANG", "C.UTF-8"}}, {"C"}},
      {{{"LANGUAGE", "pt_BR"}, {"LC_ALL", "POSIX"}}, {"POSIX"}},
  };
  for (const Case& c : cases) {
    const auto lookup = [&](const char* variable) -> const char* {
      const auto found = c.environment.find(variable);
      return found == c.environment.end() ? nullptr : found->second.c_str();
    };
    EXPECT_EQ(languages_from_environment(lookup), c.expected) << ::testing::PrintToString(c.environment);
  }
}

TEST(SystemLanguages, SelectAnEmbeddedCatalogue) {
  const std::vector<std::string> languages = system_ui_languages();
#ifdef _WIN32
  ASSERT_FALSE(languages.empty());  // Windows always has a display language
  EXPECT_FALSE(languages.front().empty());
#endif
  const std::string_view code = catalogue_for_language(languages.empty() ? "" : languages.front());
  EXPECT_TRUE(embedded_catalogue(code).has_value()) << code;
}

}  // namespace
}  // namespace nivora
