#include <gtest/gtest.h>

#include <set>

#include "nivora/i18n/catalogue.h"

namespace nivora {
namespace {

// Every "{...}" in a value.
std::multiset<std::string> placeholders_of(const std::string& value) {
  std::multiset<std::string> names;
  for (auto open = value.find('{'); open != std::string::npos; open = value.find('{', open + 1)) {
    const auto close = value.find('}', open);
    if (close == std::string::npos) break;
    names.insert(value.substr(open, close - open + 1));
  }
  return names;
}

std::size_t key_lines(std::string_view text) {
  std::size_t count = 0;
  for (std::size_t at = 0; at < text.size();) {
    const auto end = text.find('\n', at);
    const std::string_view line = text.substr(at, end - at);
    if (!line.empty() && line.front() != '#' && line.find('=') != std::string_view::npos) ++count;
    at = end == std::string_view::npos ? text.size() : end + 1;
  }
  return count;
}

class EmbeddedCatalogue : public ::testing::TestWithParam<std::string_view> {};

TEST_P(EmbeddedCatalogue, HasEveryEnglishKeyWithTheSamePlaceholders) {
  const Catalogue english = parse_catalogue(*embedded_catalogue("en"));
  ASSERT_FALSE(english.empty());
  const auto text = embedded_catalogue(GetParam());
  ASSERT_TRUE(text.has_value());
  const Catalogue catalogue = parse_catalogue(*text);

  EXPECT_EQ(key_lines(*text), catalogue.size()) << "a key is written twice";
  ASSERT_EQ(catalogue.size(), english.size());
  for (const auto& [key, english_value] : english) {
    const auto found = catalogue.find(key);
    ASSERT_NE(found, catalogue.end()) << key;
    EXPECT_FALSE(found->second.empty()) << key;
    EXPECT_EQ(placeholders_of(found->second), placeholders_of(english_value)) << key;
  }
  // The shell swaps this symbol sequence for the Windows shortcut in every language.
  EXPECT_NE(catalogue.at("menu-shortcut-hint").find("⌃⌥⌘K"), std::string::npos);
}

TEST_P(EmbeddedCatalogue, KeepsItsStoredForm) {
  const std::string_view text = *embedded_catalogue(GetParam());
  const std::string header = "# Nivora App — textos da aplicação (" + std::string(GetParam()) + ").\r\n";
  EXPECT_TRUE(text.starts_with(header));
  EXPECT_NE(text.find("\r\n# Atualizações\r\nupdate-install ="), std::string_view::npos);
  for (std::size_t at = text.find('\n'); at != std::string_view::npos; at = text.find('\n', at + 1))
    ASSERT_TRUE(at > 0 && text[at - 1] == '\r') << "bare line feed at byte " << at;
}

INSTANTIATE_TEST_SUITE_P(AllLanguages, EmbeddedCatalogue, ::testing::ValuesIn(CATALOGUE_CODES),
                         [](const auto& test_case) {
                           std::string name(test_case.param);
                           std::erase(name, '-');
                           return name;
                         });

TEST(EmbeddedCatalogue, ChineseAndJapaneseUseFullWidthParentheses) {
  for (const char* code : {"zh-CN", "ja"}) {
    const Catalogue catalogue = parse_catalogue(*embedded_catalogue(code));
    EXPECT_TRUE(catalogue.at("menu-auto").ends_with("{season}（{effect}）")) << code;
  }
  EXPECT_EQ(embedded_catalogue("pt"), std::nullopt);
}

TEST(ParseCatalogue, FollowsTheLineRules) {
  const Catalogue catalogue = parse_catalogue(
      "# comment = not a key\r\n"
      "  \t\r\n"
      "plain = value\r\n"
      "  spaced\t=  padded value \t\r\n"
      "formula = a = b == c\n"
      "no equals sign here\r\n"
      "  # indented comment = ignored\n"
      "twice = first\r\n"
      "twice = second\r\n"
      "empty =\r\n"
      "last = no line end");
  const Catalogue expected = {{"plain", "value"},   {"spaced", "padded value"}, {"formula", "a = b == c"},
                              {"twice", "second"},  {"empty", ""},              {"last", "no line end"}};
  EXPECT_EQ(catalogue, expected);
}

}  // namespace
}  // namespace nivora
