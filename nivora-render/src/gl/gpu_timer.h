// GPU time of submitted work through OpenGL timestamp queries at its start and end,
// read a frame or two later and never waited for. (Time-elapsed queries would be
// simpler, but llvmpipe reports nonsense for one that spans more than one of its
// scenes, as a frame with a read-back does.)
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
  // slot still waits for its result (then this work goes unmeasured).
  void begin();
  // Ends the running measurement, if any.
  void end();
  // The time of the measurements finished since the last call; none when none did.
  std::optional<std::chrono::nanoseconds> take_finished();

private:
  // Enough for the results of three frames in flight plus the one being recorded.
  static constexpr std::size_t SLOTS = 4;
  // Each slot has a start and a stop timestamp query.
  GLuint start_of(std::size_t slot) const { return names_[2 * slot]; }
  GLuint stop_of(std::size_t slot) const { return names_[2 * slot + 1]; }

  std::shared_ptr<Context> context_;
  std::array<GLuint, 2 * SLOTS> names_{};
  bool usable_ = false;
  std::size_t oldest_ = 0;   // the oldest slot waiting for its result
  std::size_t waiting_ = 0;  // slots ended and not yet read
  bool running_ = false;
};

}  // namespace nivora::render::gl
