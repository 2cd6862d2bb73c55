#include "nivora/app/retry_schedule.h"

#include <algorithm>

namespace nivora::app {

RetrySchedule::RetrySchedule(Duration first_delay, Duration longest_delay)
    : longest_delay_(longest_delay), delay_(first_delay) {}

void RetrySchedule::failed(Instant now) {
  next_attempt_ = now + delay_;
  delay_ = std::min(delay_ * 2, longest_delay_);
  ++failures_;
}

bool RetrySchedule::due(Instant now) const { return failures_ == 0 || now >= next_attempt_; }

}  // namespace nivora::app
