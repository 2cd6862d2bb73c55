// The loop turn every window system shares, and the queue other threads post into.
#include "nivora/app/event_loop.h"

#include <deque>
#include <mutex>

namespace nivora::app {

using QueuedEvent = std::variant<WindowEvent, UserEvent>;

struct EventLoop::Queue {
  explicit Queue(std::shared_ptr<Waker> loop_waker) : waker(std::move(loop_waker)) {}

  std::optional<QueuedEvent> take() {
    std::lock_guard lock(mutex);
    if (events.empty()) return std::nullopt;
    QueuedEvent event = std::move(events.front());
    events.pop_front();
    return event;
  }
  bool empty() {
    std::lock_guard lock(mutex);
    return events.empty();
  }
  void close() {
    std::lock_guard lock(mutex);
    open = false;
    events.clear();
  }

  const std::shared_ptr<Waker> waker;
  std::mutex mutex;
  std::deque<QueuedEvent> events;
  bool open = true;
};

class EventLoop::Proxy final : public EventProxy {
public:
  explicit Proxy(std::shared_ptr<Queue> queue) : queue_(std::move(queue)) {}

  bool post(UserEvent event) override {
    {
      std::lock_guard lock(queue_->mutex);
      if (!queue_->open) return false;
      queue_->events.emplace_back(std::move(event));
    }
    queue_->waker->wake();
    return true;
  }

private:
  std::shared_ptr<Queue> queue_;
};

// The handle the handler paces the loop with.
class EventLoop::Control final : public LoopControl {
public:
  void wait_until(Instant instant) override { wake_at_ = instant; }
  void exit() override { exiting_ = true; }

  const std::optional<Instant>& wake_at() const { return wake_at_; }
  bool exiting() const { return exiting_; }

private:
  // Kept between turns, as the handler left it.
  std::optional<Instant> wake_at_;
  bool exiting_ = false;
};

EventLoop::EventLoop(std::shared_ptr<Waker> waker) : queue_(std::make_shared<Queue>(std::move(waker))) {}

EventLoop::~EventLoop() { queue_->close(); }

std::shared_ptr<EventProxy> EventLoop::proxy() const { return std::make_shared<Proxy>(queue_); }

void EventLoop::queue_window_event(const WindowEvent& event) {
  std::lock_guard lock(queue_->mutex);
  if (queue_->open) queue_->events.emplace_back(event);
}

Result<Done> EventLoop::run(EventHandler& handler) {
  if (ran_) return fail("o ciclo de eventos já correu");
  ran_ = true;
  Control control;
  Result<Done> outcome = Done{};
  handler.resumed(control);
  while (!control.exiting()) {
    if (pump() == Pumped::quit) break;
    handle_queued_slice(handler, control);
    if (control.exiting()) break;
    handler.about_to_wait(control);
    if (control.exiting()) break;
    // The rest of a flood, or what the tick itself caused, comes next turn without sleeping.
    if (!queue_->empty()) continue;
    outcome = wait(control.wake_at());
    if (!outcome.ok()) break;
  }
  queue_->close();
  return outcome;
}

void EventLoop::handle_queued_slice(EventHandler& handler, Control& control) {
  for (std::size_t handled = 0; handled < MAX_EVENTS_PER_TURN && !control.exiting(); ++handled) {
    std::optional<QueuedEvent> next = queue_->take();
    if (!next) return;
    if (const auto* window = std::get_if<WindowEvent>(&*next)) {
      handler.window_event(*window, control);
    } else {
      handler.user_event(std::get<UserEvent>(std::move(*next)), control);
    }
  }
}

}  // namespace nivora::app
