#include "gl/gpu_timer.h"

#include "gl/gl_objects.h"

namespace nivora::render::gl {

GpuTimer::GpuTimer(std::shared_ptr<Context> context) : context_(std::move(context)) {
  const TimerFunctions& t = timer_api();
  usable_ = t.GenQueries && t.DeleteQueries && t.BeginQuery && t.EndQuery && t.GetQueryObjectiv &&
            t.GetQueryObjectui64v;
  if (usable_) t.GenQueries(static_cast<GLsizei>(queries_.size()), queries_.data());
}

GpuTimer::~GpuTimer() {
  // Query names of a context that is not current are not this one's to touch.
  if (!usable_ || !context_ || !context_->is_current()) return;
  end();
  timer_api().DeleteQueries(static_cast<GLsizei>(queries_.size()), queries_.data());
}

void GpuTimer::begin() {
  if (!usable_ || running_ || waiting_ == queries_.size()) return;
  timer_api().BeginQuery(GL_TIME_ELAPSED, queries_[(oldest_ + waiting_) % queries_.size()]);
  running_ = true;
}

void GpuTimer::end() {
  if (!running_) return;
  timer_api().EndQuery(GL_TIME_ELAPSED);
  running_ = false;
  ++waiting_;
}

std::optional<std::chrono::nanoseconds> GpuTimer::take_finished() {
  const TimerFunctions& t = timer_api();
  std::optional<std::chrono::nanoseconds> total;
  // Queries finish in the order they were ended: stop at the first still running.
  while (waiting_ > 0) {
    const GLuint query = queries_[oldest_];
    GLint available = GL_FALSE;
    t.GetQueryObjectiv(query, GL_QUERY_RESULT_AVAILABLE, &available);
    if (available != GL_TRUE) break;
    GLuint64 elapsed = 0;
    t.GetQueryObjectui64v(query, GL_QUERY_RESULT, &elapsed);
    total = total.value_or(std::chrono::nanoseconds{}) + std::chrono::nanoseconds(elapsed);
    oldest_ = (oldest_ + 1) % queries_.size();
    --waiting_;
  }
  return total;
}

}  // namespace nivora::render::gl
