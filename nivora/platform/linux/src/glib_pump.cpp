#include "nivora/platform/linux/glib_pump.h"

#include <algorithm>

namespace nivora::platform::linux_desktop {

GlibPump::~GlibPump() {
  if (acquired_) g_main_context_release(context_);
}

std::optional<std::chrono::milliseconds> GlibPump::prepare(std::vector<pollfd>& fds) {
  // Another thread running the default context (none does in this program) keeps it.
  acquired_ = g_main_context_acquire(context_) != FALSE;
  if (!acquired_) return std::nullopt;
  const bool ready = g_main_context_prepare(context_, &max_priority_) != FALSE;
  gint timeout_ms = -1;
  for (;;) {
    const gint wanted = g_main_context_query(context_, max_priority_, &timeout_ms, polled_.data(),
                                             static_cast<gint>(polled_.size()));
    if (static_cast<std::size_t>(wanted) <= polled_.size()) {
      polled_.resize(static_cast<std::size_t>(wanted));
      break;
    }
    polled_.resize(static_cast<std::size_t>(wanted));
  }
  for (const GPollFD& entry : polled_) fds.push_back({entry.fd, static_cast<short>(entry.events), 0});
  if (ready) return std::chrono::milliseconds(0);
  if (timeout_ms < 0) return std::nullopt;
  return std::chrono::milliseconds(timeout_ms);
}

void GlibPump::dispatch(const std::vector<pollfd>& fds, std::size_t first) {
  if (!acquired_) return;
  for (std::size_t i = 0; i < polled_.size() && first + i < fds.size(); ++i) {
    polled_[i].revents = static_cast<gushort>(fds[first + i].revents);
  }
  finish(true);
}

void GlibPump::abandon() {
  if (!acquired_) return;
  for (GPollFD& entry : polled_) entry.revents = 0;
  finish(false);
}

void GlibPump::finish(bool run) {
  // Every prepare is followed by a check: GTK's Wayland source ends its read there.
  const bool ready =
      g_main_context_check(context_, max_priority_, polled_.data(), static_cast<gint>(polled_.size())) != FALSE;
  if (ready && run) g_main_context_dispatch(context_);
  g_main_context_release(context_);
  acquired_ = false;
}

}  // namespace nivora::platform::linux_desktop
