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

class Control final : public app::LoopControl {
public:
  void wait_until(app::Instant instant) override { deadline = instant; }
  void wait_for_events() override { deadline.reset(); }
  void exit() override { exiting = true; }

  std::optional<app::Instant> deadline;
  bool exiting = false;
};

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

// The queue and the pipe's write end, shared with every proxy copy.
struct X11EventLoop::Shared {
  std::mutex mutex;
  std::deque<app::UserEvent> events;
  bool open = true;
  int wake_read = -1;
  int wake_write = -1;
};

class X11EventLoop::Proxy final : public app::EventProxy {
public:
  explicit Proxy(std::shared_ptr<Shared> shared) : shared_(std::move(shared)) {}
  bool post(app::UserEvent event) override {
    std::lock_guard lock(shared_->mutex);
    if (!shared_->open) return false;
    shared_->events.push_back(std::move(event));
    const char byte = 1;
    // A full pipe already holds a pending wake-up; losing this byte loses nothing.
    [[maybe_unused]] const ssize_t written = ::write(shared_->wake_write, &byte, 1);
    return true;
  }

private:
  std::shared_ptr<Shared> shared_;
};

Result<std::unique_ptr<X11EventLoop>> X11EventLoop::create(Connection& connection) {
  int fds[2] = {-1, -1};
  if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) return fail(std::string("pipe2: ") + std::strerror(errno));
  auto shared = std::make_shared<Shared>();
  shared->wake_read = fds[0];
  shared->wake_write = fds[1];
  return std::unique_ptr<X11EventLoop>(new X11EventLoop(connection, std::move(shared)));
}

X11EventLoop::X11EventLoop(Connection& connection, std::shared_ptr<Shared> shared)
    : x_(connection),
      shared_(std::move(shared)),
      proxy_(std::make_shared<Proxy>(shared_)),
      glib_(std::make_unique<GlibPump>()) {}

X11EventLoop::~X11EventLoop() {
  termination_wake_fd = -1;
  ungrab_menu_key();
  std::lock_guard lock(shared_->mutex);
  shared_->open = false;
  ::close(shared_->wake_read);
  ::close(shared_->wake_write);
}

std::optional<std::string> X11EventLoop::grab_menu_key(std::function<void()> on_press) {
  Display* d = x_.display();
  const int keycode = XKeysymToKeycode(d, XK_k);
  if (keycode == 0) return "a tecla K não existe no mapa de teclado";
  const auto grabbed = x_.checked([&] {
    for (unsigned locks : LOCK_COMBINATIONS) {
      XGrabKey(d, keycode, MENU_MODIFIERS | locks, x_.root(), True, GrabModeAsync, GrabModeAsync);
    }
  });
  if (!grabbed.ok()) {
    for (unsigned locks : LOCK_COMBINATIONS) XUngrabKey(d, keycode, MENU_MODIFIERS | locks, x_.root());
    return grabbed.error();
  }
  // Holding the keys must not repeat the press.
  Bool supported = False;
  XkbSetDetectableAutoRepeat(d, True, &supported);
  menu_keycode_ = keycode;
  on_menu_key_ = std::move(on_press);
  return std::nullopt;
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

void X11EventLoop::dispatch_x_events(app::EventHandler& handler, app::LoopControl& control) {
  Display* d = x_.display();
  while (XPending(d) > 0) {
    XEvent event{};
    XNextEvent(d, &event);
    const bool desktop_changed = x_.observe(event);
    if (event.type == KeyPress && menu_keycode_ != 0 &&
        event.xkey.keycode == static_cast<unsigned>(menu_keycode_) && on_menu_key_) {
      on_menu_key_();
    } else if (event.type == ConfigureNotify) {
      handler.window_event({event.xconfigure.window, app::WindowEventKind::resized}, control);
    } else if (desktop_changed) {
      handler.window_event({x_.root(), app::WindowEventKind::scale_changed}, control);
    }
  }
}

Result<Done> X11EventLoop::run(app::EventHandler& handler) {
  Control control;
  install_termination_handlers(shared_->wake_write);
  handler.resumed(control);
  const int x_fd = ConnectionNumber(x_.display());
  while (!control.exiting && !termination_requested) {
    dispatch_x_events(handler, control);
    // A lost server ends the program the way Quit does.
    if (x_.lost()) break;
    for (;;) {
      std::optional<app::UserEvent> next;
      {
        std::lock_guard lock(shared_->mutex);
        if (!shared_->events.empty()) {
          next = std::move(shared_->events.front());
          shared_->events.pop_front();
        }
      }
      if (!next || control.exiting) break;
      handler.user_event(std::move(*next), control);
    }
    if (control.exiting) break;
    handler.about_to_wait(control);
    if (control.exiting) break;
    XFlush(x_.display());

    // Wakes that only GLib's sources asked for (the menu's toolkit) are served here
    // and the wait goes on: the handler still sees a turn only for its own reasons.
    for (;;) {
      timespec timeout{};
      timespec* wait = nullptr;  // no deadline: sleep until an event
      if (control.deadline) {
        const auto left = std::max(*control.deadline - std::chrono::steady_clock::now(), app::Duration::zero());
        timeout = to_timespec(left);
        wait = &timeout;
      }
      if (XPending(x_.display()) > 0) {
        timeout = {};
        wait = &timeout;
      }
      const bool loop_deadline = wait != nullptr;
      std::vector<pollfd> fds = {{x_fd, POLLIN, 0}, {shared_->wake_read, POLLIN, 0}};
      if (const auto glib_wait = glib_->prepare(fds); glib_wait && (wait == nullptr || *glib_wait < to_duration(*wait))) {
        timeout = to_timespec(*glib_wait);
        wait = &timeout;
      }
      // A signal (a termination request) interrupts the wait; the loop condition reads it.
      const int polled = ::ppoll(fds.data(), fds.size(), wait, nullptr);
      if (polled < 0 && errno != EINTR) return fail(std::string("ppoll: ") + std::strerror(errno));
      glib_->dispatch(fds, 2);
      if (fds[0].revents & (POLLHUP | POLLERR)) XNoOp(x_.display());  // lets Xlib notice the loss
      if (fds[1].revents & POLLIN) {
        char drain[64];
        while (::read(shared_->wake_read, drain, sizeof drain) > 0) {
        }
      }
      const bool deadline_reached =
          loop_deadline && (!control.deadline || std::chrono::steady_clock::now() >= *control.deadline);
      if (polled < 0 || fds[0].revents != 0 || fds[1].revents != 0 || deadline_reached || termination_requested) break;
    }
  }
  return Done{};
}

}  // namespace nivora::platform::x11
