// What the Linux event loops share around their poll: the waker other threads end a
// wait with, the termination signals that end the loop the way Quit does, and the
// conversions between the loop's instants and poll's timeouts.
#pragma once

#include <time.h>

#include <chrono>
#include <memory>
#include <optional>

#include "nivora/app/event_loop.h"
#include "nivora/base/result.h"

namespace nivora::platform::linux_desktop {

// A non-blocking pipe: a byte written ends the poll of the read end. Shared with every
// proxy, so the descriptors close only when the last user is gone.
class PipeWaker final : public app::Waker {
public:
  static nivora::Result<std::shared_ptr<PipeWaker>> create();
  PipeWaker(int read_fd, int write_fd) : read_fd_(read_fd), write_fd_(write_fd) {}
  ~PipeWaker() override;
  PipeWaker(const PipeWaker&) = delete;
  PipeWaker& operator=(const PipeWaker&) = delete;

  void wake() override;
  void drain() const;
  int read_fd() const { return read_fd_; }
  int write_fd() const { return write_fd_; }

private:
  int read_fd_;
  int write_fd_;
};

// From here on SIGTERM, SIGINT and SIGHUP (logout, kill, Ctrl+C) set the flag below and
// write a byte to `wake_fd`; the handler touches nothing else (async-signal-safe).
void install_termination_handlers(int wake_fd);
// The signals keep setting the flag but wake no one (the loop that waited is gone).
void forget_termination_wake();
bool termination_requested();

// The time left until `wake_at`, never negative, as ppoll takes it; none without an instant.
std::optional<timespec> timeout_until(const std::optional<app::Instant>& wake_at);
timespec to_timespec(std::chrono::nanoseconds duration);
std::chrono::nanoseconds to_duration(const timespec& time);

}  // namespace nivora::platform::linux_desktop
