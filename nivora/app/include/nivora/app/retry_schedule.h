// When to try again after failures that may last: the first retry soon, each
// later one twice as far off, never further apart than a ceiling. A layer whose
// window or GPU surface keeps failing then costs a few attempts an hour instead
// of one every few seconds.
#pragma once

#include "nivora/app/event_loop.h"

namespace nivora::app {

class RetrySchedule {
public:
  RetrySchedule(Duration first_delay, Duration longest_delay);

  // Records a failed attempt at `now`; the next one is due a delay later.
  void failed(Instant now);
  // Whether an attempt may be made at `now` (always before the first failure).
  bool due(Instant now) const;
  // Failed attempts since the schedule was made.
  int failures() const { return failures_; }

private:
  Duration longest_delay_;
  Duration delay_;
  Instant next_attempt_{};
  int failures_ = 0;
};

}  // namespace nivora::app
