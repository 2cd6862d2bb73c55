/*
 * Finds the POSIX zone id from a non-empty TZ first, otherwise from the /etc/localtime link
 * target; a link that cannot be read becomes an io error.
 */
#include <cerrno>
#include <cstdlib>
#include <unistd.h>

#include "nivora/clock/season.h"
#include "nivora/common/files.h"
#include "posix_zone.h"

namespace nivora {

Result<std::string> system_time_zone() {
  if (const char* tz = std::getenv("TZ"); tz && *tz) return zone_from_tz_variable(tz);

  constexpr const char* LOCALTIME = "/etc/localtime";
  std::string target(4096, '\0');
  const ssize_t length = ::readlink(LOCALTIME, target.data(), target.size());
  if (length < 0) return fail(std::string(LOCALTIME) + ": " + system_error_text(errno), ErrorCode::io);
  // readlink writes no terminator, so cutting the buffer to the returned length drops the unused
  // zero bytes.
  target.resize(static_cast<std::size_t>(length));
  return zone_from_zoneinfo_path(target);
}

}  // namespace nivora
