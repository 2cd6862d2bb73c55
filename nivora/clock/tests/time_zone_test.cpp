/*
 * Checks the platform time-zone lookup and the fallback that depends on it. Every platform checks
 * that the local clock reading lies within calendar ranges. On Windows the zone comes from the
 * runtime calendar; under Wine it must fail with a known code, and season_now must log exactly one
 * warning and fall back. On other systems TZ values and zoneinfo link targets are reduced to zone
 * names, and TZ takes precedence over anything else.
 */
#include <gtest/gtest.h>

#include "nivora/clock/season.h"
#include "nivora/log.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <cstdlib>

#include "posix_zone.h"
#endif

namespace nivora {
namespace {

TEST(LocalTimeNow, IsACalendarMonthAndHour) {
  const LocalTime now = local_time_now();
  EXPECT_GE(now.month, 1);
  EXPECT_LE(now.month, 12);
  EXPECT_GE(now.hour, 0);
  EXPECT_LE(now.hour, 23);
}

#ifdef _WIN32

// ntdll is loaded in every Windows process, so GetModuleHandleW finds it without loading anything;
// only Wine's ntdll exports wine_get_version.
bool running_under_wine() {
  const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  return ntdll && GetProcAddress(ntdll, "wine_get_version");
}

TEST(SystemTimeZone, ComesFromTheRuntimeCalendar) {
  const Result<std::string> zone = system_time_zone();
  if (running_under_wine()) {
    // Wine registers no Windows.Globalization classes: the failure path must hold.
    ASSERT_FALSE(zone.ok());
    // The failure text must carry this exact code, so the test tells this expected failure apart
    // from any other.
    EXPECT_NE(zone.error().find("0x80040154"), std::string::npos) << zone.error();
    // Capture collects log lines only while it lives, so the single line seen is the warning
    // season_now writes.
    log::Capture capture;
    const SeasonClock clock = season_now();
    ASSERT_EQ(capture.lines().size(), 1u);
    EXPECT_EQ(capture.lines()[0], "WARN nivora_app::clock: fuso horário desconhecido (" + zone.error() +
                                      "); a assumir hemisfério norte");
    const LocalTime now = local_time_now();
    // The fallback clock must equal season_at with false as its first argument for the current
    // month and hour.
    EXPECT_EQ(clock, season_at(false, now.month, now.hour));
  } else {
    ASSERT_TRUE(zone.ok()) << zone.error();
    EXPECT_FALSE(zone.value().empty());
  }
}

#else

TEST(PosixZone, TzValuesAndZoneinfoLinksNameTheZone) {
  // A leading colon is dropped, a zoneinfo prefix (posix/ included) is cut off, a path outside
  // zoneinfo yields an empty name, and a POSIX rule string is returned unchanged.
  const std::pair<const char*, const char*> tz_cases[] = {
      {"Australia/Sydney", "Australia/Sydney"},
      {":America/Sao_Paulo", "America/Sao_Paulo"},
      {"/usr/share/zoneinfo/Pacific/Auckland", "Pacific/Auckland"},
      {":/usr/share/zoneinfo/posix/Australia/Perth", "Australia/Perth"},
      {"/etc/my-zone-file", ""},
      {"AEST-10AEDT,M10.1.0,M4.1.0/3", "AEST-10AEDT,M10.1.0,M4.1.0/3"},
  };
  for (const auto& [tz, zone] : tz_cases) EXPECT_EQ(zone_from_tz_variable(tz), zone) << tz;

  // Link targets may be relative, may sit under another zoneinfo root, or may go through right/; a
  // target outside any zoneinfo folder yields an empty name.
  const std::pair<const char*, const char*> link_cases[] = {
      {"/usr/share/zoneinfo/Europe/Lisbon", "Europe/Lisbon"},
      {"../usr/share/zoneinfo/America/Argentina/Buenos_Aires", "America/Argentina/Buenos_Aires"},
      {"/var/db/timezone/zoneinfo/right/NZ", "NZ"},
      {"/usr/share/zoneinfo/UTC", "UTC"},
      {"/etc/timezone-copy", ""},
  };
  for (const auto& [link, zone] : link_cases) EXPECT_EQ(zone_from_zoneinfo_path(link), zone) << link;
}

TEST(SystemTimeZone, TzVariableWins) {
  const char* saved = std::getenv("TZ");
  // Copied because setenv may invalidate the pointer getenv returned.
  const std::string previous = saved ? saved : "";
  setenv("TZ", ":Australia/Hobart", 1);
  const Result<std::string> zone = system_time_zone();
  // TZ is restored before the assertions, since a failing ASSERT returns from the test and would
  // leave TZ changed for later tests.
  if (saved) setenv("TZ", previous.c_str(), 1);
  else unsetenv("TZ");
  ASSERT_TRUE(zone.ok()) << zone.error();
  EXPECT_EQ(zone.value(), "Australia/Hobart");
}

#endif

}  // namespace
}  // namespace nivora
