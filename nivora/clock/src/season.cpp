#include "nivora/clock/season.h"

#include <array>

#include "nivora/log.h"

namespace nivora {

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

SeasonClock season_for(const ZoneLookup& zone, LocalTime time) {
  if (zone.error) {
    log::warn("nivora_app::clock", "fuso horário desconhecido ({}); a assumir hemisfério norte", *zone.error);
    return season_at(false, time.month, time.hour);
  }
  return season_at(is_southern_zone(zone.zone), time.month, time.hour);
}

SeasonClock season_now() { return season_for(system_time_zone(), local_time_now()); }

}  // namespace nivora
