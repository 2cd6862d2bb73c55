#include "nivora/platform/linux/pipe_waker.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <string>

namespace nivora::platform::linux_desktop {
namespace {

std::atomic<bool> termination_flag{false};
std::atomic<int> termination_wake_fd{-1};

extern "C" void request_termination(int) {
  termination_flag = true;
  const int fd = termination_wake_fd;
  if (fd >= 0) {
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(fd, &byte, 1);
  }
}

}  // namespace

nivora::Result<std::shared_ptr<PipeWaker>> PipeWaker::create() {
  int fds[2] = {-1, -1};
  if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) return fail(std::string("pipe2: ") + std::strerror(errno));
  return std::make_shared<PipeWaker>(fds[0], fds[1]);
}

PipeWaker::~PipeWaker() {
  ::close(read_fd_);
  ::close(write_fd_);
}

void PipeWaker::wake() {
  const char byte = 1;
  // A full pipe already holds a pending wake-up; losing this byte loses nothing.
  [[maybe_unused]] const ssize_t written = ::write(write_fd_, &byte, 1);
}

void PipeWaker::drain() const {
  char bytes[64];
  while (::read(read_fd_, bytes, sizeof bytes) > 0) {
  }
}

void install_termination_handlers(int wake_fd) {
  termination_wake_fd = wake_fd;
  struct sigaction action {};
  action.sa_handler = &request_termination;
  sigemptyset(&action.sa_mask);
  for (int signal_number : {SIGTERM, SIGINT, SIGHUP}) sigaction(signal_number, &action, nullptr);
}

void forget_termination_wake() { termination_wake_fd = -1; }

bool termination_requested() { return termination_flag; }

std::chrono::nanoseconds to_duration(const timespec& time) {
  return std::chrono::seconds(time.tv_sec) + std::chrono::nanoseconds(time.tv_nsec);
}

timespec to_timespec(std::chrono::nanoseconds duration) {
  const auto ns = duration.count();
  return {static_cast<time_t>(ns / 1'000'000'000), static_cast<long>(ns % 1'000'000'000)};
}

std::optional<timespec> timeout_until(const std::optional<app::Instant>& wake_at) {
  if (!wake_at) return std::nullopt;
  return to_timespec(std::max(*wake_at - std::chrono::steady_clock::now(), app::Duration::zero()));
}

}  // namespace nivora::platform::linux_desktop
