// Paces what other programs can make the tray do or write at their own pace (a tray
// manager that docks the icon again and again, a flood of requests on the second-start
// socket): a few at once, then one per interval.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "nivora/app/event_loop.h"
#include "nivora/log.h"

namespace nivora::tray {

// The monotonic clock of the program, for the callers that take no other.
const app::Clock& steady_clock();

class RateLimit {
public:
  // Up to `burst` events at once; after them, one per `interval`.
  RateLimit(int burst, app::Duration interval);

  // True when an event at `now` may go on.
  bool admit(app::Instant now);
  // Events refused since the last call.
  std::uint64_t take_refused();

private:
  app::Duration burst_span_;  // how far ahead of now the schedule may run
  app::Duration interval_;
  std::optional<app::Instant> next_due_;  // when the schedule is free again
  std::uint64_t refused_ = 0;
};

// Log lines under one rate limit; the next line that goes out says how many were left out.
class PacedLog {
public:
  PacedLog(std::string_view target, int burst, app::Duration interval) : target_(target), limit_(burst, interval) {}

  template <typename... Args>
  void write(log::Level level, app::Instant now, std::string_view pattern, const Args&... args) {
    // Lines that would not be written anyway spend nothing.
    if (!log::enabled(target_, level) || !limit_.admit(now)) return;
    std::string message = log::format(pattern, args...);
    if (const std::uint64_t left_out = limit_.take_refused(); left_out > 0) {
      message += log::format(" ({} linhas semelhantes omitidas)", left_out);
    }
    log::write(level, target_, message);
  }

private:
  std::string target_;
  RateLimit limit_;
};

}  // namespace nivora::tray
