// GPU time of submitted work through OpenGL time-elapsed queries, read a frame or
// two later and never waited for.
#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <memory>
#include <optional>

#include "gl/gl_functions.h"

namespace nivora::render::gl {

class Context;

class GpuTimer {
public:
  // Works only where the driver has the query entry points; otherwise measures nothing.
  explicit GpuTimer(std::shared_ptr<Context> context);
  ~GpuTimer();
  GpuTimer(const GpuTimer&) = delete;
  GpuTimer& operator=(const GpuTimer&) = delete;

  // Starts timing the commands that follow, unless a measurement is running or every
  // query still waits for its result (then this work goes unmeasured).
  void begin();
  // Ends the running measurement, if any.
  void end();
  // The time of the measurements finished since the last call; none when none did.
  std::optional<std::chrono::nanoseconds> take_finished();

private:
  // Enough for the results of three frames in flight plus the one being recorded.
  static constexpr std::size_t QUERIES = 4;

  std::shared_ptr<Context> context_;
  std::array<GLuint, QUERIES> queries_{};
  bool usable_ = false;
  std::size_t oldest_ = 0;   // the oldest query waiting for its result
  std::size_t waiting_ = 0;  // queries ended and not yet read
  bool running_ = false;
};

}  // namespace nivora::render::gl
