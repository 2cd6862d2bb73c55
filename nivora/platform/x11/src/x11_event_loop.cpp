/*
 * Runs the X11 event loop: it grabs one global menu shortcut, drains Xlib's queued events into the
 * shortcut callback and window events, and sleeps in ppoll on the X socket, a pipe waker and
 * GLib's descriptors. Calls alternate between wait and pump. wait flushes pending requests and
 * returns once input, a wake, a signal or the deadline arrives. pump then handles everything Xlib
 * has read. The shortcut is held through a MenuKeyGrab handle, and destroying the handle releases
 * it.
 */
#include "nivora/platform/x11/x11_event_loop.h"

#include "nivora/platform/linux/glib_pump.h"
#include "nivora/platform/linux/pipe_waker.h"

#include <X11/XKBlib.h>
#include <X11/keysym.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <vector>

namespace nivora::platform::x11 {
namespace {

// All three modifiers must be held together. With the four lock combinations below, each
// registration makes four grabs on the root.
constexpr unsigned MENU_MODIFIERS = ControlMask | Mod1Mask | Mod4Mask;
// Caps Lock and Num Lock (Mod2 on common keymaps) must not stop the shortcut.
constexpr std::array<unsigned, 4> LOCK_COMBINATIONS = {0, LockMask, Mod2Mask, LockMask | Mod2Mask};

}  // namespace

// Holds a reference to the loop, so it must be destroyed before the loop it came from.
class X11EventLoop::MenuKeyGrab final : public app::HotkeyRegistration {
public:
  explicit MenuKeyGrab(X11EventLoop& loop) : loop_(loop) {}
  ~MenuKeyGrab() override { loop_.ungrab_menu_key(); }
  MenuKeyGrab(const MenuKeyGrab&) = delete;
  MenuKeyGrab& operator=(const MenuKeyGrab&) = delete;

private:
  X11EventLoop& loop_;
};

nivora::Result<std::unique_ptr<X11EventLoop>> X11EventLoop::create(Connection& connection) {
  auto waker = linux_desktop::PipeWaker::create();
  if (!waker.ok()) return waker.failure();
  // Termination signals write to the waker's pipe, so a wait blocked in ppoll returns and the next
  // pump reports quit.
  linux_desktop::install_termination_handlers(waker.value()->write_fd());
  return std::unique_ptr<X11EventLoop>(new X11EventLoop(connection, std::move(waker).value()));
}

X11EventLoop::X11EventLoop(Connection& connection, std::shared_ptr<linux_desktop::PipeWaker> waker)
    : app::EventLoop(waker), x_(connection), waker_(std::move(waker)), glib_(std::make_unique<linux_desktop::GlibPump>()) {}

// Stops signal handlers writing to this loop's pipe before it goes away, then drops any grab a
// live handle still holds.
X11EventLoop::~X11EventLoop() {
  linux_desktop::forget_termination_wake();
  ungrab_menu_key();
}

nivora::Result<std::unique_ptr<app::HotkeyRegistration>> X11EventLoop::register_menu_hotkey(
    std::function<void()> on_press) {
  // A nonzero menu_keycode_ marks a registration in place, so a second one is refused.
  if (menu_keycode_ != 0) return fail("o atalho já está registado", ErrorCode::busy);
  Display* d = x_.display();
  const int keycode = XKeysymToKeycode(d, XK_k);
  if (keycode == 0) return fail("a tecla K não existe no mapa de teclado", ErrorCode::not_found);
  const auto grabbed = x_.checked([&] {
    for (unsigned locks : LOCK_COMBINATIONS) {
      XGrabKey(d, keycode, MENU_MODIFIERS | locks, x_.root(), True, GrabModeAsync, GrabModeAsync);
    }
  });
  // One failed grab undoes all four, including the ones that succeeded.
  if (!grabbed.ok()) {
    for (unsigned locks : LOCK_COMBINATIONS) XUngrabKey(d, keycode, MENU_MODIFIERS | locks, x_.root());
    return fail(grabbed.error(), ErrorCode::busy);
  }
  // Holding the keys must not repeat the press.
  Bool supported = False;
  XkbSetDetectableAutoRepeat(d, True, &supported);
  menu_keycode_ = keycode;
  on_menu_key_ = std::move(on_press);
  return std::unique_ptr<app::HotkeyRegistration>(std::make_unique<MenuKeyGrab>(*this));
}

void X11EventLoop::ungrab_menu_key() {
  // Both the handle's destructor and the loop's destructor call this, so a second call does
  // nothing.
  if (menu_keycode_ == 0) return;
  for (unsigned locks : LOCK_COMBINATIONS) {
    XUngrabKey(x_.display(), menu_keycode_, MENU_MODIFIERS | locks, x_.root());
  }
  XFlush(x_.display());
  menu_keycode_ = 0;
  on_menu_key_ = nullptr;
}

app::EventLoop::Pumped X11EventLoop::pump() {
  if (linux_desktop::termination_requested()) return Pumped::quit;
  Display* d = x_.display();
  while (XPending(d) > 0) {
    XEvent event{};
    XNextEvent(d, &event);
    const bool desktop_changed = x_.observe(event);
    // Only the keycode is compared. Any combination that reaches the client as this key's press
    // runs the callback.
    if (event.type == KeyPress && menu_keycode_ != 0 && event.xkey.keycode == static_cast<unsigned>(menu_keycode_)) {
      on_menu_key_();
    } else if (event.type == ConfigureNotify && event.xconfigure.event == event.xconfigure.window) {
      // A window's own change; the root's report of its children moving is the platform's.
      queue_window_event({event.xconfigure.window, app::WindowEventKind::resized});
    } else if (desktop_changed) {
      queue_window_event({x_.root(), app::WindowEventKind::scale_changed});
    }
  }
  // A lost server ends the program the way Quit does.
  return x_.lost() ? Pumped::quit : Pumped::running;
}

// An empty wake_at sleeps until an event. A deadline shorter than GLib's wait is kept across the
// loop's passes.
nivora::Result<nivora::Done> X11EventLoop::wait(const std::optional<app::Instant>& wake_at) {
  Display* d = x_.display();
  XFlush(d);
  for (;;) {
    const std::optional<timespec> until = linux_desktop::timeout_until(wake_at);
    timespec timeout = until.value_or(timespec{});
    timespec* limit = until ? &timeout : nullptr;  // no instant: sleep until an event
    // Events Xlib already read from the socket would not wake the poll.
    if (XPending(d) > 0) {
      timeout = {};
      limit = &timeout;
    }
    // If GLib shortens the timeout, the wake may come early. For example, with wake_at 50 ms ahead
    // and GLib asking for 10 ms, ppoll times out at 10 ms, now is still before wake_at, and the
    // loop polls again.
    const bool own_limit = limit != nullptr;
    // Slots 0 and 1 are fixed. GLib appends its descriptors after them, which is why dispatch is
    // given the offset 2.
    std::vector<pollfd> fds = {{ConnectionNumber(d), POLLIN, 0}, {waker_->read_fd(), POLLIN, 0}};
    if (const auto glib_wait = glib_->prepare(fds);
        glib_wait && (!limit || *glib_wait < linux_desktop::to_duration(*limit))) {
      timeout = linux_desktop::to_timespec(*glib_wait);
      limit = &timeout;
    }
    // A signal (a termination request) interrupts the wait; the next pump reads it.
    const int polled = ::ppoll(fds.data(), fds.size(), limit, nullptr);
    // EINTR is not an error: it falls through and ends the wait so the signal is seen.
    if (polled < 0 && errno != EINTR) return fail(std::string("ppoll: ") + std::strerror(errno));
    glib_->dispatch(fds, 2);
    if (fds[0].revents & (POLLHUP | POLLERR)) XNoOp(d);  // lets Xlib notice the loss
    // Draining keeps the pipe from staying readable and waking every later poll at once.
    if (fds[1].revents & POLLIN) waker_->drain();
    const bool limit_reached = own_limit && (!wake_at || std::chrono::steady_clock::now() >= *wake_at);
    if (polled < 0 || fds[0].revents != 0 || fds[1].revents != 0 || limit_reached || linux_desktop::termination_requested())
      return nivora::Done{};
  }
}

}  // namespace nivora::platform::x11
