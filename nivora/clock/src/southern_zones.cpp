/*
 * Holds the built-in table of southern-hemisphere zone ids and answers membership with a binary
 * search, so a match must be exact and case-sensitive. The table must stay in ascending byte
 * order, not alphabetical order, or the search can miss entries. For example, "Australia/ACT"
 * comes before "Australia/Adelaide" because 'C' (0x43) is below 'd' (0x64), and "NZ" comes before
 * "NZ-CHAT" because a prefix sorts first. southern_zones exposes the same table so a test can
 * check its order and size.
 */
#include "southern_zones.h"

#include <algorithm>

namespace nivora {
namespace {

// IANA zones (canonical names and their backward-compatible aliases) south of the equator,
// in ascending byte order for the binary search.
constexpr std::string_view SOUTHERN_ZONES[] = {
    "Africa/Blantyre", "Africa/Brazzaville", "Africa/Bujumbura", "Africa/Dar_es_Salaam",
    "Africa/Gaborone", "Africa/Harare", "Africa/Johannesburg", "Africa/Kigali", "Africa/Kinshasa",
    "Africa/Luanda", "Africa/Lubumbashi", "Africa/Lusaka", "Africa/Maputo", "Africa/Maseru",
    "Africa/Mbabane", "Africa/Nairobi", "Africa/Windhoek", "America/Araguaina",
    "America/Argentina/Buenos_Aires", "America/Argentina/Catamarca",
    "America/Argentina/ComodRivadavia", "America/Argentina/Cordoba", "America/Argentina/Jujuy",
    "America/Argentina/La_Rioja", "America/Argentina/Mendoza", "America/Argentina/Rio_Gallegos",
    "America/Argentina/Salta", "America/Argentina/San_Juan", "America/Argentina/San_Luis",
    "America/Argentina/Tucuman", "America/Argentina/Ushuaia", "America/Asuncion", "America/Bahia",
    "America/Belem", "America/Buenos_Aires", "America/Campo_Grande", "America/Catamarca",
    "America/Cordoba", "America/Coyhaique", "America/Cuiaba", "America/Eirunepe",
    "America/Fortaleza", "America/Guayaquil", "America/Jujuy", "America/La_Paz", "America/Lima",
    "America/Maceio", "America/Manaus", "America/Mendoza", "America/Montevideo", "America/Noronha",
    "America/Porto_Acre", "America/Porto_Velho", "America/Punta_Arenas", "America/Recife",
    "America/Rio_Branco", "America/Rosario", "America/Santarem", "America/Santiago",
    "America/Sao_Paulo", "Antarctica/Casey", "Antarctica/Davis", "Antarctica/DumontDUrville",
    "Antarctica/Macquarie", "Antarctica/Mawson", "Antarctica/McMurdo", "Antarctica/Palmer",
    "Antarctica/Rothera", "Antarctica/South_Pole", "Antarctica/Syowa", "Antarctica/Troll",
    "Antarctica/Vostok", "Asia/Dili", "Asia/Jakarta", "Asia/Jayapura", "Asia/Makassar",
    "Asia/Pontianak", "Asia/Ujung_Pandang", "Atlantic/South_Georgia", "Atlantic/St_Helena",
    "Atlantic/Stanley", "Australia/ACT", "Australia/Adelaide", "Australia/Brisbane",
    "Australia/Broken_Hill", "Australia/Canberra", "Australia/Currie", "Australia/Darwin",
    "Australia/Eucla", "Australia/Hobart", "Australia/LHI", "Australia/Lindeman",
    "Australia/Lord_Howe", "Australia/Melbourne", "Australia/NSW", "Australia/North",
    "Australia/Perth", "Australia/Queensland", "Australia/South", "Australia/Sydney",
    "Australia/Tasmania", "Australia/Victoria", "Australia/West", "Australia/Yancowinna",
    "Brazil/Acre", "Brazil/DeNoronha", "Brazil/East", "Brazil/West", "Chile/Continental",
    "Chile/EasterIsland", "Indian/Antananarivo", "Indian/Chagos", "Indian/Christmas",
    "Indian/Cocos", "Indian/Comoro", "Indian/Kerguelen", "Indian/Mahe", "Indian/Mauritius",
    "Indian/Mayotte", "Indian/Reunion", "NZ", "NZ-CHAT", "Pacific/Apia", "Pacific/Auckland",
    "Pacific/Bougainville", "Pacific/Chatham", "Pacific/Easter", "Pacific/Efate",
    "Pacific/Enderbury", "Pacific/Fakaofo", "Pacific/Fiji", "Pacific/Funafuti", "Pacific/Galapagos",
    "Pacific/Gambier", "Pacific/Guadalcanal", "Pacific/Kanton", "Pacific/Marquesas",
    "Pacific/Nauru", "Pacific/Niue", "Pacific/Norfolk", "Pacific/Noumea", "Pacific/Pago_Pago",
    "Pacific/Pitcairn", "Pacific/Port_Moresby", "Pacific/Rarotonga", "Pacific/Samoa",
    "Pacific/Tahiti", "Pacific/Tongatapu", "Pacific/Wallis", "US/Samoa",
};

}  // namespace

// The span views the static array itself, so it stays valid for the whole program and nothing is
// copied.
std::span<const std::string_view> southern_zones() { return SOUTHERN_ZONES; }

bool is_southern_zone(std::string_view zone_id) {
  // string_view's ordering compares raw bytes, the same order the table is kept in. A trailing
  // space, a trailing slash or a different case makes the id miss, and that id then counts as
  // northern. With 150 entries, a lookup takes at most 8 comparisons.
  return std::binary_search(std::begin(SOUTHERN_ZONES), std::end(SOUTHERN_ZONES), zone_id);
}

}  // namespace nivora
