#include "nivora/clock/season.h"

#include <array>

#include "nivora/log.h"

namespace nivora {
namespace {

constexpr const char* CLOCK_LOG_TARGET = "nivora_app::clock";
constexpr std::string_view ZONE_REPEAT_KEY = "clock:zone";

}  // namespace

std::string_view season_name(Season season) {
  static constexpr std::array<std::string_view, 4> NAMES = {"winter", "spring", "summer", "autumn"};
  return NAMES.at(static_cast<std::size_t>(season));
}

SeasonClock season_at(bool southern, int month, int hour) {
  // December to February is the first quarter of the northern year; the south is half a year on.
  const int quarter = (month % 12) / 3;
  const auto season = static_cast<Season>(southern ? (quarter + 2) % 4 : quarter);
  switch (season) {
    case Season::winter: {
      const bool night = hour >= 19 || hour < 7;
      return {season, night ? EffectKind::aurora : EffectKind::frost};
    }
    case Season::spring: return {season, EffectKind::dandelions};
    case Season::summer: return {season, EffectKind::tide};
    case Season::autumn: break;
  }
  return {Season::autumn, EffectKind::mist};
}

SeasonClock season_for(const Result<std::string>& zone, LocalTime time) {
  // The season is read again every 30 s; a zone that stays unknown is said once.
  if (!zone.ok()) {
    log::warn_unless_repeated(ZONE_REPEAT_KEY, CLOCK_LOG_TARGET,
                              "fuso horário desconhecido ({}); a assumir hemisfério norte", zone.error());
    return season_at(false, time.month, time.hour);
  }
  log::forget_repeated(ZONE_REPEAT_KEY);
  return season_at(is_southern_zone(zone.value()), time.month, time.hour);
}

SeasonClock season_now() { return season_for(system_time_zone(), local_time_now()); }

}  // namespace nivora
