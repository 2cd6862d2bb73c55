#include "rate_limit.h"

#include <algorithm>
#include <utility>

namespace nivora::tray {

const app::Clock& steady_clock() {
  static const app::SystemClock clock;
  return clock;
}

RateLimit::RateLimit(int burst, app::Duration interval)
    : burst_span_(interval * (std::max(burst, 1) - 1)), interval_(interval) {}

bool RateLimit::admit(app::Instant now) {
  // Each event admitted books one interval; the bookings may run up to a burst ahead.
  const app::Instant due = next_due_ ? std::max(*next_due_, now) : now;
  if (due - now > burst_span_) {
    ++refused_;
    return false;
  }
  next_due_ = due + interval_;
  return true;
}

std::uint64_t RateLimit::take_refused() { return std::exchange(refused_, 0); }

}  // namespace nivora::tray
