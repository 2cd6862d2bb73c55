#include "posix_zone.h"

namespace nivora {

std::string zone_from_zoneinfo_path(std::string_view path) {
  constexpr std::string_view FOLDER = "zoneinfo/";
  const auto at = path.rfind(FOLDER);
  if (at == std::string_view::npos) return {};
  std::string_view zone = path.substr(at + FOLDER.size());
  // Some systems keep copies of the database in "posix/" and "right/" subfolders.
  for (std::string_view variant : {"posix/", "right/"})
    if (zone.starts_with(variant)) zone.remove_prefix(variant.size());
  return std::string(zone);
}

std::string zone_from_tz_variable(std::string_view tz) {
  if (tz.starts_with(':')) tz.remove_prefix(1);
  if (tz.starts_with('/')) return zone_from_zoneinfo_path(tz);
  return std::string(tz);
}

}  // namespace nivora
