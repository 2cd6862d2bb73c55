#include "nivora/platform/win32/event_loop.h"

#include <windows.h>

#include <algorithm>
#include <deque>
#include <mutex>

#include "dpi.h"
#include "nivora/log.h"
#include "nivora/base/win32_text.h"

namespace nivora::platform::win32 {

namespace {

constexpr const char* LOOP_LOG_TARGET = "nivora_app::app";
constexpr const wchar_t* WAKE_WINDOW_CLASS = L"NivoraAppEventLoop";
constexpr UINT WAKE_MESSAGE = WM_APP + 1;
// Not in every SDK's headers: the high-resolution timer of Windows 10 1803 and later.
constexpr DWORD HIGH_RESOLUTION_TIMER_FLAG = 0x00000002;
// Waitable timers count in units of 100 ns; a negative due time is relative.
constexpr std::int64_t TIMER_UNITS_PER_SECOND = 10'000'000;

// What other threads share with the loop: the queue of posted events and the
// window that wakes the loop. Closed when the loop ends.
struct ProxyState {
  std::mutex mutex;
  std::deque<app::UserEvent> events;
  HWND wake_window = nullptr;
  bool open = true;
  // A wake message is in the window's queue and not yet answered by a drain; more
  // posts need not add another.
  bool wake_pending = false;
};

class Proxy final : public app::EventProxy {
public:
  explicit Proxy(std::shared_ptr<ProxyState> state) : state_(std::move(state)) {}

  bool post(app::UserEvent event) override {
    std::lock_guard lock(state_->mutex);
    if (!state_->open) return false;
    state_->events.push_back(std::move(event));
    if (!state_->wake_pending) {
      // A full message queue loses only the wake-up: the event stays queued and
      // is delivered on the loop's next turn.
      state_->wake_pending = PostMessageW(state_->wake_window, WAKE_MESSAGE, 0, 0) != FALSE;
    }
    return true;
  }

private:
  std::shared_ptr<ProxyState> state_;
};

LRESULT CALLBACK wake_window_procedure(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  // The wake message only ends the wait; the loop drains the queue on every turn.
  if (message == WAKE_MESSAGE) return 0;
  return DefWindowProcW(hwnd, message, wparam, lparam);
}

bool register_wake_class() {
  WNDCLASSEXW window_class{};
  window_class.cbSize = sizeof window_class;
  window_class.lpfnWndProc = wake_window_procedure;
  window_class.hInstance = GetModuleHandleW(nullptr);
  window_class.lpszClassName = WAKE_WINDOW_CLASS;
  return RegisterClassExW(&window_class) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
}

// The handle the handler paces the loop with.
class Control final : public app::LoopControl {
public:
  void wait_until(app::Instant instant) override { wake_at_ = instant; }
  void wait_for_events() override { wake_at_.reset(); }
  void exit() override { exiting_ = true; }

  const std::optional<app::Instant>& wake_at() const { return wake_at_; }
  bool exiting() const { return exiting_; }

private:
  // Kept between turns, like the handler left it; none waits for the next event.
  std::optional<app::Instant> wake_at_;
  bool exiting_ = false;
};

}  // namespace

struct EventLoop::Impl {
  std::shared_ptr<ProxyState> proxy_state = std::make_shared<ProxyState>();
  WindowEventQueue window_events;
  HWND wake_window = nullptr;
  HANDLE timer = nullptr;
  bool ran = false;

  ~Impl() {
    close_proxy();
    if (timer) CloseHandle(timer);
    if (wake_window) DestroyWindow(wake_window);
  }

  void close_proxy() {
    std::lock_guard lock(proxy_state->mutex);
    proxy_state->open = false;
    proxy_state->events.clear();
  }

  std::optional<app::UserEvent> take_user_event() {
    std::lock_guard lock(proxy_state->mutex);
    proxy_state->wake_pending = false;
    if (proxy_state->events.empty()) return std::nullopt;
    app::UserEvent event = std::move(proxy_state->events.front());
    proxy_state->events.pop_front();
    return event;
  }

  // Dispatches every message queued now; false when WM_QUIT came.
  static bool dispatch_messages() {
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
      if (message.message == WM_QUIT) return false;
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
    return true;
  }

  // Sleeps until the instant (or forever without one) or until a message arrives.
  Status wait(const std::optional<app::Instant>& wake_at) {
    DWORD timeout = INFINITE;
    DWORD handle_count = 0;
    if (wake_at) {
      const app::Duration remaining = *wake_at - std::chrono::steady_clock::now();
      if (remaining <= app::Duration::zero()) return Done{};
      // Rounded up: waking before the instant would only make the handler ask again.
      const auto units = std::chrono::ceil<std::chrono::duration<std::int64_t, std::ratio<1, TIMER_UNITS_PER_SECOND>>>(
          remaining);
      LARGE_INTEGER due;
      due.QuadPart = -units.count();
      if (timer && SetWaitableTimer(timer, &due, 0, nullptr, nullptr, FALSE)) {
        handle_count = 1;
      } else {
        // INFINITE is one more than the longest finite timeout.
        const auto milliseconds = std::chrono::ceil<std::chrono::milliseconds>(remaining).count();
        timeout = static_cast<DWORD>(std::min<std::int64_t>(milliseconds, INFINITE - 1));
      }
    }
    // MWMO_INPUTAVAILABLE: also wake for messages that arrived while the last
    // handler call ran, which a plain wait would consider seen.
    const DWORD result = MsgWaitForMultipleObjectsEx(handle_count, handle_count ? &timer : nullptr, timeout,
                                                     QS_ALLINPUT, MWMO_INPUTAVAILABLE);
    if (result == WAIT_FAILED) return fail(nivora::win32::last_error_message());
    return Done{};
  }
};

Result<std::unique_ptr<EventLoop>> EventLoop::create() {
  // Before any window exists, so every rectangle read later is in physical pixels.
  make_per_monitor_dpi_aware();

  auto impl = std::make_unique<Impl>();
  if (!register_wake_class()) return fail("RegisterClassExW: " + nivora::win32::last_error_message());
  // A message-only window: it survives the modal loops of menus and message
  // boxes, which drop thread messages.
  impl->wake_window = CreateWindowExW(0, WAKE_WINDOW_CLASS, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                      GetModuleHandleW(nullptr), nullptr);
  if (!impl->wake_window) return fail("CreateWindowExW: " + nivora::win32::last_error_message());
  impl->proxy_state->wake_window = impl->wake_window;

  impl->timer = CreateWaitableTimerExW(nullptr, nullptr, HIGH_RESOLUTION_TIMER_FLAG, TIMER_ALL_ACCESS);
  if (!impl->timer) {
    // Older systems: the frame deadlines then land on the system tick.
    log::debug(LOOP_LOG_TARGET, "sem temporizador de alta resolução ({}); a usar o normal", nivora::win32::last_error_message());
    impl->timer = CreateWaitableTimerExW(nullptr, nullptr, 0, TIMER_ALL_ACCESS);
  }
  // Without any timer the waits fall back to millisecond timeouts.
  if (!impl->timer) log::debug(LOOP_LOG_TARGET, "sem temporizador ({}); esperas em milissegundos", nivora::win32::last_error_message());
  return std::unique_ptr<EventLoop>(new EventLoop(std::move(impl)));
}

EventLoop::EventLoop(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
EventLoop::~EventLoop() = default;

std::shared_ptr<app::EventProxy> EventLoop::proxy() const { return std::make_shared<Proxy>(impl_->proxy_state); }

WindowEventQueue& EventLoop::window_events() { return impl_->window_events; }

Status EventLoop::run(app::EventHandler& handler) {
  if (impl_->ran) return fail("o ciclo de eventos já correu");
  impl_->ran = true;
  Control control;
  Status failure = Done{};
  handler.resumed(control);
  while (!control.exiting()) {
    if (!Impl::dispatch_messages()) break;
    while (!control.exiting()) {
      if (std::optional<app::WindowEvent> event = impl_->window_events.pop()) {
        handler.window_event(*event, control);
      } else if (std::optional<app::UserEvent> user = impl_->take_user_event()) {
        handler.user_event(std::move(*user), control);
      } else {
        break;
      }
    }
    if (control.exiting()) break;
    handler.about_to_wait(control);
    if (control.exiting()) break;
    // Events posted or reported during about_to_wait are delivered before sleeping.
    if (!impl_->window_events.empty()) continue;
    if (failure = impl_->wait(control.wake_at()); !failure.ok()) break;
  }
  impl_->close_proxy();
  return failure;
}

}  // namespace nivora::platform::win32
