#include "nivora/platform/x11/x11_event_loop.h"

#include "glib_pump.h"

#include <X11/XKBlib.h>
#include <X11/keysym.h>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <vector>

namespace nivora::platform::x11 {
namespace {

constexpr unsigned MENU_MODIFIERS = ControlMask | Mod1Mask | Mod4Mask;
// Caps Lock and Num Lock (Mod2 on common keymaps) must not stop the shortcut.
constexpr std::array<unsigned, 4> LOCK_COMBINATIONS = {0, LockMask, Mod2Mask, LockMask | Mod2Mask};

// A termination request (logout, kill, Ctrl+C) ends the loop like "Quit" does. The
// handler may only touch async-signal-safe things: the flag and the wake-up pipe.
std::atomic<bool> termination_requested{false};
std::atomic<int> termination_wake_fd{-1};

extern "C" void request_termination(int) {
  termination_requested = true;
  const int fd = termination_wake_fd;
  if (fd >= 0) {
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(fd, &byte, 1);
  }
}

std::chrono::nanoseconds to_duration(const timespec& time) {
  return std::chrono::seconds(time.tv_sec) + std::chrono::nanoseconds(time.tv_nsec);
}

timespec to_timespec(std::chrono::nanoseconds duration) {
  const auto ns = duration.count();
  return {static_cast<time_t>(ns / 1'000'000'000), static_cast<long>(ns % 1'000'000'000)};
}

void install_termination_handlers(int wake_fd) {
  termination_wake_fd = wake_fd;
  struct sigaction action {};
  action.sa_handler = &request_termination;
  sigemptyset(&action.sa_mask);
  for (int signal_number : {SIGTERM, SIGINT, SIGHUP}) sigaction(signal_number, &action, nullptr);
}

}  // namespace

// A non-blocking pipe: a byte written ends the poll of the read end. Shared with every
// proxy, so the descriptors close only when the last user is gone.
class X11EventLoop::PipeWaker final : public app::Waker {
public:
  PipeWaker(int read_fd, int write_fd) : read_fd_(read_fd), write_fd_(write_fd) {}
  ~PipeWaker() override {
    ::close(read_fd_);
    ::close(write_fd_);
  }
  PipeWaker(const PipeWaker&) = delete;
  PipeWaker& operator=(const PipeWaker&) = delete;

  void wake() override {
    const char byte = 1;
    // A full pipe already holds a pending wake-up; losing this byte loses nothing.
    [[maybe_unused]] const ssize_t written = ::write(write_fd_, &byte, 1);
  }
  void drain() const {
    char bytes[64];
    while (::read(read_fd_, bytes, sizeof bytes) > 0) {
    }
  }
  int read_fd() const { return read_fd_; }
  int write_fd() const { return write_fd_; }

private:
  int read_fd_;
  int write_fd_;
};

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
  int fds[2] = {-1, -1};
  if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) return fail(std::string("pipe2: ") + std::strerror(errno));
  auto waker = std::make_shared<PipeWaker>(fds[0], fds[1]);
  install_termination_handlers(waker->write_fd());
  return std::unique_ptr<X11EventLoop>(new X11EventLoop(connection, std::move(waker)));
}

X11EventLoop::X11EventLoop(Connection& connection, std::shared_ptr<PipeWaker> waker)
    : app::EventLoop(waker), x_(connection), waker_(std::move(waker)), glib_(std::make_unique<GlibPump>()) {}

X11EventLoop::~X11EventLoop() {
  termination_wake_fd = -1;
  ungrab_menu_key();
}

nivora::Result<std::unique_ptr<app::HotkeyRegistration>> X11EventLoop::register_menu_hotkey(
    std::function<void()> on_press) {
  if (menu_keycode_ != 0) return fail("o atalho já está registado", ErrorCode::busy);
  Display* d = x_.display();
  const int keycode = XKeysymToKeycode(d, XK_k);
  if (keycode == 0) return fail("a tecla K não existe no mapa de teclado", ErrorCode::not_found);
  const auto grabbed = x_.checked([&] {
    for (unsigned locks : LOCK_COMBINATIONS) {
      XGrabKey(d, keycode, MENU_MODIFIERS | locks, x_.root(), True, GrabModeAsync, GrabModeAsync);
    }
  });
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
  if (menu_keycode_ == 0) return;
  for (unsigned locks : LOCK_COMBINATIONS) {
    XUngrabKey(x_.display(), menu_keycode_, MENU_MODIFIERS | locks, x_.root());
  }
  XFlush(x_.display());
  menu_keycode_ = 0;
  on_menu_key_ = nullptr;
}

app::EventLoop::Pumped X11EventLoop::pump() {
  if (termination_requested) return Pumped::quit;
  Display* d = x_.display();
  while (XPending(d) > 0) {
    XEvent event{};
    XNextEvent(d, &event);
    const bool desktop_changed = x_.observe(event);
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

nivora::Result<nivora::Done> X11EventLoop::wait(const std::optional<app::Instant>& wake_at) {
  Display* d = x_.display();
  XFlush(d);
  for (;;) {
    timespec timeout{};
    timespec* limit = nullptr;  // no instant: sleep until an event
    if (wake_at) {
      timeout = to_timespec(std::max(*wake_at - std::chrono::steady_clock::now(), app::Duration::zero()));
      limit = &timeout;
    }
    // Events Xlib already read from the socket would not wake the poll.
    if (XPending(d) > 0) {
      timeout = {};
      limit = &timeout;
    }
    const bool own_limit = limit != nullptr;
    std::vector<pollfd> fds = {{ConnectionNumber(d), POLLIN, 0}, {waker_->read_fd(), POLLIN, 0}};
    if (const auto glib_wait = glib_->prepare(fds); glib_wait && (!limit || *glib_wait < to_duration(*limit))) {
      timeout = to_timespec(*glib_wait);
      limit = &timeout;
    }
    // A signal (a termination request) interrupts the wait; the next pump reads it.
    const int polled = ::ppoll(fds.data(), fds.size(), limit, nullptr);
    if (polled < 0 && errno != EINTR) return fail(std::string("ppoll: ") + std::strerror(errno));
    glib_->dispatch(fds, 2);
    if (fds[0].revents & (POLLHUP | POLLERR)) XNoOp(d);  // lets Xlib notice the loss
    if (fds[1].revents & POLLIN) waker_->drain();
    const bool limit_reached = own_limit && (!wake_at || std::chrono::steady_clock::now() >= *wake_at);
    if (polled < 0 || fds[0].revents != 0 || fds[1].revents != 0 || limit_reached || termination_requested)
      return nivora::Done{};
  }
}

}  // namespace nivora::platform::x11
