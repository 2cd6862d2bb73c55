#include "nivora/platform/wayland/wayland_event_loop.h"

#include <poll.h>
#include <wayland-client.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "nivora/log.h"
#include "nivora/platform/linux/glib_pump.h"
#include "nivora/platform/linux/pipe_waker.h"

namespace nivora::platform::wayland {
namespace {

constexpr const char* LOG_TARGET = "nivora_app::platform";
// The compositor's connection and the wake-up pipe come first in the poll; GLib's after.
constexpr std::size_t COMPOSITOR = 0;
constexpr std::size_t WAKER = 1;
constexpr std::size_t FIRST_GLIB = 2;

// The compositor has closed its end. Looked at before GTK flushes the connection in
// its prepare: a write to a closed connection fails there, and GTK ends the process
// (libwayland does not count that failure as the connection's error).
bool hung_up(int fd) {
  pollfd probe{fd, POLLIN | POLLRDHUP, 0};
  return ::poll(&probe, 1, 0) > 0 && (probe.revents & (POLLHUP | POLLRDHUP | POLLERR)) != 0;
}

}  // namespace

Result<std::unique_ptr<WaylandEventLoop>> WaylandEventLoop::create(WaylandDisplay& display) {
  auto waker = linux_desktop::PipeWaker::create();
  if (!waker.ok()) return waker.failure();
  linux_desktop::install_termination_handlers(waker.value()->write_fd());
  return std::unique_ptr<WaylandEventLoop>(new WaylandEventLoop(display, std::move(waker).value()));
}

WaylandEventLoop::WaylandEventLoop(WaylandDisplay& display, std::shared_ptr<linux_desktop::PipeWaker> waker)
    : app::EventLoop(waker),
      display_(display),
      waker_(std::move(waker)),
      glib_(std::make_unique<linux_desktop::GlibPump>()) {}

WaylandEventLoop::~WaylandEventLoop() { linux_desktop::forget_termination_wake(); }

Result<std::unique_ptr<app::HotkeyRegistration>> WaylandEventLoop::register_menu_hotkey(std::function<void()>) {
  return fail("o Wayland não dá atalhos globais a um programa; associe \"nivora-app --menu\" às teclas no compositor",
              ErrorCode::unsupported);
}

app::EventLoop::Pumped WaylandEventLoop::pump() {
  if (linux_desktop::termination_requested()) return Pumped::quit;
  if (display_.lost()) {
    const int code = wl_display_get_error(display_.handle());
    log::error(LOG_TARGET, "a ligação ao compositor Wayland perdeu-se ({}); o programa termina",
               code != 0 ? std::strerror(code) : "o compositor desligou");
    return Pumped::quit;
  }
  if (display_.take_desktop_change()) queue_window_event({0, app::WindowEventKind::scale_changed});
  return Pumped::running;
}

Result<Done> WaylandEventLoop::wait(const std::optional<app::Instant>& wake_at) {
  for (;;) {
    // A connection that broke while drawing (EGL reads it too) must not reach GTK.
    if (hung_up(display_.fd())) display_.note_hangup();
    if (display_.lost()) return Done{};
    const std::optional<timespec> until = linux_desktop::timeout_until(wake_at);
    timespec timeout = until.value_or(timespec{});
    timespec* limit = until ? &timeout : nullptr;  // no instant: sleep until an event
    const bool own_limit = limit != nullptr;
    std::vector<pollfd> fds(FIRST_GLIB);
    fds[COMPOSITOR] = {display_.fd(), POLLIN | POLLRDHUP, 0};
    fds[WAKER] = {waker_->read_fd(), POLLIN, 0};
    // GTK flushes the connection here and says how soon it wants to run.
    if (const auto glib_wait = glib_->prepare(fds);
        glib_wait && (!limit || *glib_wait < linux_desktop::to_duration(*limit))) {
      timeout = linux_desktop::to_timespec(*glib_wait);
      limit = &timeout;
    }
    // A signal (a termination request) interrupts the wait; the next pump reads it.
    const int polled = ::ppoll(fds.data(), fds.size(), limit, nullptr);
    if (polled < 0 && errno != EINTR) {
      glib_->abandon();
      return fail(std::string("ppoll: ") + std::strerror(errno));
    }
    if (fds[COMPOSITOR].revents & (POLLHUP | POLLRDHUP | POLLERR)) {
      display_.note_hangup();
      glib_->abandon();
      return Done{};
    }
    glib_->dispatch(fds, FIRST_GLIB);
    if (fds[WAKER].revents & POLLIN) waker_->drain();
    const bool limit_reached = own_limit && (!wake_at || std::chrono::steady_clock::now() >= *wake_at);
    if (polled < 0 || display_.take_news() || fds[WAKER].revents != 0 || limit_reached ||
        linux_desktop::termination_requested())
      return Done{};
  }
}

}  // namespace nivora::platform::wayland
