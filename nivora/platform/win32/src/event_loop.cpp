#include "nivora/platform/win32/event_loop.h"

#include <windows.h>

#include <algorithm>
#include <array>

#include "dpi.h"
#include "menu_hotkey.h"
#include "nivora/base/win32_text.h"
#include "nivora/log.h"

namespace nivora::platform::win32 {

namespace {

constexpr const char* LOOP_LOG_TARGET = "nivora_app::app";
// Not in every SDK's headers: the high-resolution timer of Windows 10 1803 and later.
constexpr DWORD HIGH_RESOLUTION_TIMER_FLAG = 0x00000002;
// Waitable timers count in units of 100 ns; a negative due time is relative.
constexpr std::int64_t TIMER_UNITS_PER_SECOND = 10'000'000;

// An auto-reset event: a wait it ends consumes it, and posts while the loop is busy
// leave one wake-up however many they are.
class EventWaker final : public app::Waker {
public:
  explicit EventWaker(HANDLE event) : event_(event) {}
  ~EventWaker() override { CloseHandle(event_); }
  EventWaker(const EventWaker&) = delete;
  EventWaker& operator=(const EventWaker&) = delete;

  void wake() override { SetEvent(event_); }
  HANDLE handle() const { return event_; }

private:
  HANDLE event_;
};

}  // namespace

struct EventLoop::Impl {
  std::shared_ptr<EventWaker> waker;
  HANDLE timer = nullptr;

  ~Impl() {
    if (timer) CloseHandle(timer);
  }
};

Result<std::unique_ptr<EventLoop>> EventLoop::create() {
  // Before any window exists, so every rectangle read later is in physical pixels.
  make_per_monitor_dpi_aware();

  auto impl = std::make_unique<Impl>();
  HANDLE wake_event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  if (!wake_event) return fail("CreateEventW: " + nivora::win32::last_error_message());
  impl->waker = std::make_shared<EventWaker>(wake_event);

  impl->timer = CreateWaitableTimerExW(nullptr, nullptr, HIGH_RESOLUTION_TIMER_FLAG, TIMER_ALL_ACCESS);
  if (!impl->timer) {
    // Older systems: the frame deadlines then land on the system tick.
    log::debug(LOOP_LOG_TARGET, "sem temporizador de alta resolução ({}); a usar o normal",
               nivora::win32::last_error_message());
    impl->timer = CreateWaitableTimerExW(nullptr, nullptr, 0, TIMER_ALL_ACCESS);
  }
  // Without any timer the waits fall back to millisecond timeouts.
  if (!impl->timer)
    log::debug(LOOP_LOG_TARGET, "sem temporizador ({}); esperas em milissegundos", nivora::win32::last_error_message());
  return std::unique_ptr<EventLoop>(new EventLoop(std::move(impl)));
}

EventLoop::EventLoop(std::unique_ptr<Impl> impl) : app::EventLoop(impl->waker), impl_(std::move(impl)) {}
EventLoop::~EventLoop() = default;

WindowEventReport EventLoop::window_event_report() {
  return [this](const app::WindowEvent& event) { queue_window_event(event); };
}

Result<std::unique_ptr<app::HotkeyRegistration>> EventLoop::register_menu_hotkey(std::function<void()> on_press) {
  return register_win32_menu_hotkey(std::move(on_press));
}

app::EventLoop::Pumped EventLoop::pump() {
  MSG message;
  while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
    if (message.message == WM_QUIT) return Pumped::quit;
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  return Pumped::running;
}

Result<Done> EventLoop::wait(const std::optional<app::Instant>& wake_at) {
  std::array<HANDLE, 2> handles = {impl_->waker->handle(), nullptr};
  DWORD handle_count = 1;
  DWORD timeout = INFINITE;
  if (wake_at) {
    const app::Duration remaining = *wake_at - std::chrono::steady_clock::now();
    if (remaining <= app::Duration::zero()) return Done{};
    // Rounded up: waking before the instant would only make the handler ask again.
    const auto units =
        std::chrono::ceil<std::chrono::duration<std::int64_t, std::ratio<1, TIMER_UNITS_PER_SECOND>>>(remaining);
    LARGE_INTEGER due;
    due.QuadPart = -units.count();
    if (impl_->timer && SetWaitableTimer(impl_->timer, &due, 0, nullptr, nullptr, FALSE)) {
      handles[handle_count++] = impl_->timer;
    } else {
      // INFINITE is one more than the longest finite timeout.
      const auto milliseconds = std::chrono::ceil<std::chrono::milliseconds>(remaining).count();
      timeout = static_cast<DWORD>(std::min<std::int64_t>(milliseconds, INFINITE - 1));
    }
  }
  // MWMO_INPUTAVAILABLE: also wake for messages that arrived while the last handler
  // call ran, which a plain wait would consider seen.
  const DWORD result =
      MsgWaitForMultipleObjectsEx(handle_count, handles.data(), timeout, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
  if (result == WAIT_FAILED) return fail(nivora::win32::last_error_message());
  return Done{};
}

}  // namespace nivora::platform::win32
