// The local season, corrected for the hemisphere of the system time zone, and its effect.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "nivora/base/result.h"
#include "nivora/core/effect.h"

namespace nivora {

enum class Season : std::uint8_t { winter = 0, spring = 1, summer = 2, autumn = 3 };

// "winter", "spring", "summer", "autumn": the catalogue key is "season-" followed by it.
std::string_view season_name(Season season);

// What automatic mode shows now.
struct SeasonClock {
  Season season = Season::winter;
  EffectKind effect = EffectKind::frost;

  bool operator==(const SeasonClock&) const = default;
};

// Whether an IANA zone id lies south of the equator (exact, case-sensitive match).
bool is_southern_zone(std::string_view zone_id);

// The season and its effect for a local month (1-12) and hour (0-23) in a hemisphere.
// Winter shows the aurora from 19:00 to 06:59 and frost by day.
SeasonClock season_at(bool southern, int month, int hour);

struct LocalTime {
  int month = 1;  // 1-12
  int hour = 0;   // 0-23
};

// The season for a looked-up zone id; a failed lookup is logged and counts as northern.
SeasonClock season_for(const Result<std::string>& zone, LocalTime time);

// The system's zone id (empty when the system names none), or why it could not be read:
// the Windows Runtime calendar on Windows; TZ or the /etc/localtime link elsewhere.
Result<std::string> system_time_zone();
// The system clock's local month and hour.
LocalTime local_time_now();

// season_for(system_time_zone(), local_time_now()); never fails.
SeasonClock season_now();

}  // namespace nivora
