// GLib's default main context run inside the event loops of X11 and Wayland, so that a toolkit that
// lives on it (GTK for the pointer menu) works on the main thread without being handed
// the loop. Each turn: before the wait, the context's descriptors join the loop's poll
// and its next timeout shortens the wait; after it, whatever became ready is dispatched.
// A context with nothing on it costs one wake-up descriptor and no work.
#pragma once

#include <glib.h>
#include <poll.h>

#include <chrono>
#include <optional>
#include <vector>

namespace nivora::platform::linux_desktop {

class GlibPump {
public:
  GlibPump() = default;
  ~GlibPump();
  GlibPump(const GlibPump&) = delete;
  GlibPump& operator=(const GlibPump&) = delete;

  // Appends the context's descriptors to `fds` and returns how long the loop may wait at
  // most for GLib's sake (none: GLib has no timeout).
  std::optional<std::chrono::milliseconds> prepare(std::vector<pollfd>& fds);
  // Reads the results of the descriptors `prepare` appended (from `first` on) and runs
  // the sources that are ready.
  void dispatch(const std::vector<pollfd>& fds, std::size_t first);
  // Ends the turn `prepare` began as if no descriptor had news, running no source: for
  // a turn whose news ends the program (GTK's Wayland source exits the process when
  // it reads from a connection that died).
  void abandon();

private:
  void finish(bool run);

  GMainContext* context_ = g_main_context_default();
  std::vector<GPollFD> polled_;
  gint max_priority_ = 0;
  bool acquired_ = false;
};

}  // namespace nivora::platform::linux_desktop
