/*
 * Reads the local month (1-12) and hour (0-23) from the system clock; if the POSIX conversion
 * fails, January at hour 0 is returned.
 */
#include "nivora/clock/season.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <ctime>
#endif

namespace nivora {

LocalTime local_time_now() {
#ifdef _WIN32
  SYSTEMTIME now;
  GetLocalTime(&now);
  return {now.wMonth, now.wHour};
#else
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  // An empty brace list gives LocalTime's defaults, month 1 and hour 0.
  if (!localtime_r(&now, &local)) return {};
  return {local.tm_mon + 1, local.tm_hour};
#endif
}

}  // namespace nivora
