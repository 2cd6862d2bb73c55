// GPU time of submitted work through Direct3D 11 timestamp queries, read a frame or
// two later without flushing or waiting.
#pragma once

#include <d3d11.h>

#include <array>
#include <chrono>
#include <cstddef>
#include <optional>

#include "d3d11/com.h"

namespace nivora::render::d3d11 {

class GpuTimer {
public:
  // A device that cannot make the queries measures nothing.
  GpuTimer(ID3D11Device& device, ComPtr<ID3D11DeviceContext> context);

  // Starts timing the commands that follow, unless a measurement is running or every
  // slot still waits for its result (then this work goes unmeasured).
  void begin();
  // Ends the running measurement, if any.
  void end();
  // The time of the measurements finished since the last call; none when none did.
  std::optional<std::chrono::nanoseconds> take_finished();

private:
  // One measurement: the timestamps are only comparable within an undisturbed
  // (not disjoint) stretch, which the disjoint query reports with the tick rate.
  struct Slot {
    ComPtr<ID3D11Query> disjoint;
    ComPtr<ID3D11Query> start;
    ComPtr<ID3D11Query> stop;
  };
  // Enough for the results of three frames in flight plus the one being recorded.
  static constexpr std::size_t SLOTS = 4;

  ComPtr<ID3D11DeviceContext> context_;
  std::array<Slot, SLOTS> slots_;
  bool usable_ = false;
  std::size_t oldest_ = 0;   // the oldest slot waiting for its result
  std::size_t waiting_ = 0;  // slots ended and not yet read
  bool running_ = false;
};

}  // namespace nivora::render::d3d11
