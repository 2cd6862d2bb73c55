// Reading the zone id the way the C library finds the local time zone.
#pragma once

#include <string>
#include <string_view>

namespace nivora {

// The zone named by a TZ value: ":Europe/Lisbon", "Europe/Lisbon" or a zoneinfo file path.
// Rule strings such as "EST5EDT" come back as they are and match no zone id.
std::string zone_from_tz_variable(std::string_view tz);

// The zone id at the end of a zoneinfo path such as "../usr/share/zoneinfo/Europe/Lisbon";
// empty when the path is not inside a zoneinfo folder.
std::string zone_from_zoneinfo_path(std::string_view path);

}  // namespace nivora
