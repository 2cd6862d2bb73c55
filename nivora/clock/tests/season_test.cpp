/*
 * Checks that season_for turns a zone id, month and hour into the expected season and effect in
 * both hemispheres. It also checks that a failed lookup warns once and assumes the north, and that
 * the warning returns after a success. The last tests confirm that the southern table is strictly
 * sorted with all 150 entries findable, and that the season names match their catalogue keys.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "nivora/clock/season.h"
#include "nivora/log.h"
#include "southern_zones.h"

namespace nivora {
namespace {

// Each case runs one zone through the real southern table. Ids missing from it, including the
// empty string and a lowercase spelling, take the northern path.
TEST(SeasonClock, ZoneMonthAndHourGiveTheSeasonAndEffect) {
  struct Case {
    const char* zone;
    int month;
    int hour;
    Season season;
    EffectKind effect;
  };
  const Case cases[] = {
      {"Australia/Sydney", 7, 20, Season::winter, EffectKind::aurora},
      {"Australia/Sydney", 7, 12, Season::winter, EffectKind::frost},
      {"Australia/Sydney", 1, 12, Season::summer, EffectKind::tide},
      {"America/Sao_Paulo", 12, 9, Season::summer, EffectKind::tide},
      {"Europe/Lisbon", 10, 9, Season::autumn, EffectKind::mist},
      {"Europe/Lisbon", 4, 23, Season::spring, EffectKind::dandelions},
      {"Pacific/Honolulu", 7, 12, Season::summer, EffectKind::tide},
      {"australia/sydney", 7, 12, Season::summer, EffectKind::tide},  // not the list's spelling: northern
      {"", 12, 12, Season::winter, EffectKind::frost},
      // Winter's day runs from 07:00 to 18:59.
      {"Europe/Berlin", 1, 6, Season::winter, EffectKind::aurora},
      {"Europe/Berlin", 1, 7, Season::winter, EffectKind::frost},
      {"Europe/Berlin", 2, 18, Season::winter, EffectKind::frost},
      {"Europe/Berlin", 12, 19, Season::winter, EffectKind::aurora},
      {"Europe/Berlin", 12, 0, Season::winter, EffectKind::aurora},
      // The first and last month of every season, both hemispheres.
      {"Europe/Berlin", 3, 12, Season::spring, EffectKind::dandelions},
      {"Europe/Berlin", 5, 12, Season::spring, EffectKind::dandelions},
      {"Europe/Berlin", 6, 12, Season::summer, EffectKind::tide},
      {"Europe/Berlin", 8, 12, Season::summer, EffectKind::tide},
      {"Europe/Berlin", 9, 12, Season::autumn, EffectKind::mist},
      {"Europe/Berlin", 11, 12, Season::autumn, EffectKind::mist},
      {"NZ", 3, 12, Season::autumn, EffectKind::mist},
      {"NZ", 5, 12, Season::autumn, EffectKind::mist},
      {"NZ-CHAT", 6, 12, Season::winter, EffectKind::frost},
      {"US/Samoa", 8, 3, Season::winter, EffectKind::aurora},
      {"Africa/Blantyre", 9, 12, Season::spring, EffectKind::dandelions},
      {"Africa/Blantyre", 11, 12, Season::spring, EffectKind::dandelions},
      {"Pacific/Wallis", 2, 12, Season::summer, EffectKind::tide},
  };
  log::Capture capture;
  for (const Case& c : cases) {
    const SeasonClock expected{c.season, c.effect};
    // Sydney in month 7 gives quarter 7 % 12 / 3 = 2, shifted to (2 + 2) % 4 = 0, which is winter;
    // hour 20 is at or past 19, so aurora. São Paulo in month 12 gives quarter 0 and shifts to 2,
    // which is summer.
    EXPECT_EQ(season_for(std::string(c.zone), LocalTime{c.month, c.hour}), expected)
        << c.zone << " month " << c.month << " hour " << c.hour;
  }
  // A successful lookup logs nothing, not even for an id that is not in the table.
  EXPECT_TRUE(capture.lines().empty());
}

TEST(SeasonClock, FailedZoneLookupWarnsAndAssumesTheNorth) {
  log::Capture capture;
  const Result<std::string> failed = fail("Class not registered (0x80040154)");
  // Month 7 in the north is quarter 2, summer by day.
  EXPECT_EQ(season_for(failed, LocalTime{7, 12}), (SeasonClock{Season::summer, EffectKind::tide}));
  const std::vector<std::string> expected = {
      "WARN nivora_app::clock: fuso horário desconhecido (Class not registered (0x80040154)); "
      "a assumir hemisfério norte"};
  EXPECT_EQ(capture.lines(), expected);
}

// The season is re-read every 30 s; a zone service that stays missing is said once.
TEST(SeasonClock, AZoneThatStaysUnknownIsReportedOnceUntilItIsFound) {
  // Three failures give one warning, the success resets the repeat key, and the next two failures
  // give one more warning, two lines in all.
  log::Capture capture(log::Filter::parse("warn"));
  const Result<std::string> failed = fail("Class not registered (0x80040154)");
  const Result<std::string> found = std::string("Europe/Lisbon");
  for (const Result<std::string>& lookup : {failed, failed, failed, found, failed, failed}) {
    (void)season_for(lookup, LocalTime{1, 12});
  }
  const std::string warning =
      "WARN nivora_app::clock: fuso horário desconhecido (Class not registered (0x80040154)); "
      "a assumir hemisfério norte";
  EXPECT_EQ(capture.lines(), (std::vector<std::string>{warning, warning})) << "once, and once more after a success";
}

TEST(SouthernZones, AreSortedUniqueAndAllFound) {
  const auto zones = southern_zones();
  EXPECT_EQ(zones.size(), 150u);
  // greater_equal finds any neighbour pair that is not strictly ascending, so finding none proves
  // both the order and the absence of duplicates.
  EXPECT_TRUE(std::adjacent_find(zones.begin(), zones.end(), std::greater_equal<>()) == zones.end());
  for (std::string_view zone : zones) EXPECT_TRUE(is_southern_zone(zone)) << zone;
  // Near misses of listed ids: a bare prefix, a trailing space, the wrong case, a trailing slash,
  // and "Z", which sorts past the last entry.
  for (const char* northern : {"Europe/Lisbon", "Africa/Cairo", "America/New_York", "Asia/Tokyo", "Australia",
                               "Australia/Sydney ", "nz", "Pacific/Apia/", "Z"})
    EXPECT_FALSE(is_southern_zone(northern)) << northern;
}

TEST(SeasonClock, SeasonNamesMatchTheCatalogueKeys) {
  EXPECT_EQ(season_name(Season::winter), "winter");
  EXPECT_EQ(season_name(Season::spring), "spring");
  EXPECT_EQ(season_name(Season::summer), "summer");
  EXPECT_EQ(season_name(Season::autumn), "autumn");
}

}  // namespace
}  // namespace nivora
