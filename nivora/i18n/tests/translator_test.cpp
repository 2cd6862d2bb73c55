#include <gtest/gtest.h>

#include "nivora/i18n/translator.h"

namespace nivora {
namespace {

TEST(Translator, FallsBackToEnglishThenToTheKey) {
  const Translator translator("xx", parse_catalogue("menu-pause = Pausa\n"),
                              parse_catalogue("menu-pause = Pause\nspecial-mist = Call the Hedgehog\n"));
  EXPECT_EQ(translator.tr("menu-pause"), "Pausa");
  EXPECT_EQ(translator.tr("special-mist"), "Call the Hedgehog");
  EXPECT_EQ(translator.tr("no-such-key"), "no-such-key");
}

TEST(Translator, FillsPlaceholdersInOrder) {
  const Translator translator(
      "en", parse_catalogue("auto = {season} ({effect}), {season} again, {missing} stays\n"), Catalogue{});
  EXPECT_EQ(translator.tr("auto", {{"season", "Winter"}, {"effect", "Aurora"}}),
            "Winter (Aurora), Winter again, {missing} stays");
  // A value that itself looks like a placeholder is filled by a later pair, never by its own.
  EXPECT_EQ(translator.tr("auto", {{"season", "{season}{effect}"}, {"effect", "E"}}),
            "{season}E (E), {season}E again, {missing} stays");
}

TEST(LoadCatalogues, ChosenLanguageWithEnglishBehindIt) {
  const Translator german = load_catalogues("de");
  EXPECT_EQ(german.code(), "de");
  EXPECT_EQ(german.tr("season-winter"), "Winter");
  EXPECT_EQ(german.tr("menu-auto", {{"season", german.tr("season-autumn")}, {"effect", german.tr("effect-mist")}}),
            "Automatisch — Herbst (Nebel)");
  const Translator chinese = load_catalogues("zh-CN");
  EXPECT_EQ(chinese.tr("update-install", {{"version", "1.4.0"}}), "重新启动以更新（版本 1.4.0）");

  const Translator unknown = load_catalogues("sr");
  EXPECT_EQ(unknown.code(), "en");
  EXPECT_EQ(unknown.tr("dlg-error", {{"detail", "disk full"}}),
            "Something went wrong (disk full). Please try again later.");
}

}  // namespace
}  // namespace nivora
