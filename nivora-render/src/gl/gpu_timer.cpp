#include "gl/gpu_timer.h"

#include "gl/gl_objects.h"

namespace nivora::render::gl {

GpuTimer::GpuTimer(std::shared_ptr<Context> context) : context_(std::move(context)) {
  const TimerFunctions& t = timer_api();
  usable_ = t.GenQueries && t.DeleteQueries && t.QueryCounter && t.GetQueryObjectiv && t.GetQueryObjectui64v;
  if (usable_) t.GenQueries(static_cast<GLsizei>(names_.size()), names_.data());
}

GpuTimer::~GpuTimer() {
  // Query names of a context that is not current are not this one's to touch.
  if (!usable_ || !context_ || !context_->is_current()) return;
  timer_api().DeleteQueries(static_cast<GLsizei>(names_.size()), names_.data());
}

void GpuTimer::begin() {
  if (!usable_ || running_ || waiting_ == SLOTS) return;
  timer_api().QueryCounter(start_of((oldest_ + waiting_) % SLOTS), GL_TIMESTAMP);
  running_ = true;
}

void GpuTimer::end() {
  if (!running_) return;
  timer_api().QueryCounter(stop_of((oldest_ + waiting_) % SLOTS), GL_TIMESTAMP);
  running_ = false;
  ++waiting_;
}

std::optional<std::chrono::nanoseconds> GpuTimer::take_finished() {
  const TimerFunctions& t = timer_api();
  std::optional<std::chrono::nanoseconds> total;
  // Slots finish in the order they were ended: stop at the first still running.
  while (waiting_ > 0) {
    GLint available = GL_FALSE;
    t.GetQueryObjectiv(stop_of(oldest_), GL_QUERY_RESULT_AVAILABLE, &available);
    if (available != GL_TRUE) break;
    GLuint64 start = 0;
    GLuint64 stop = 0;
    t.GetQueryObjectui64v(start_of(oldest_), GL_QUERY_RESULT, &start);
    t.GetQueryObjectui64v(stop_of(oldest_), GL_QUERY_RESULT, &stop);
    if (stop >= start) total = total.value_or(std::chrono::nanoseconds{}) + std::chrono::nanoseconds(stop - start);
    oldest_ = (oldest_ + 1) % SLOTS;
    --waiting_;
  }
  return total;
}

}  // namespace nivora::render::gl
