#include "d3d11/gpu_timer.h"

namespace nivora::render::d3d11 {

GpuTimer::GpuTimer(ID3D11Device& device, ComPtr<ID3D11DeviceContext> context) : context_(std::move(context)) {
  const D3D11_QUERY_DESC disjoint{D3D11_QUERY_TIMESTAMP_DISJOINT, 0};
  const D3D11_QUERY_DESC timestamp{D3D11_QUERY_TIMESTAMP, 0};
  usable_ = true;
  for (Slot& slot : slots_) {
    usable_ = usable_ && SUCCEEDED(device.CreateQuery(&disjoint, slot.disjoint.GetAddressOf())) &&
              SUCCEEDED(device.CreateQuery(&timestamp, slot.start.GetAddressOf())) &&
              SUCCEEDED(device.CreateQuery(&timestamp, slot.stop.GetAddressOf()));
  }
}

void GpuTimer::begin() {
  if (!usable_ || running_ || waiting_ == slots_.size()) return;
  Slot& slot = slots_[(oldest_ + waiting_) % slots_.size()];
  context_->Begin(slot.disjoint.Get());
  context_->End(slot.start.Get());
  running_ = true;
}

void GpuTimer::end() {
  if (!running_) return;
  Slot& slot = slots_[(oldest_ + waiting_) % slots_.size()];
  context_->End(slot.stop.Get());
  context_->End(slot.disjoint.Get());
  running_ = false;
  ++waiting_;
}

std::optional<std::chrono::nanoseconds> GpuTimer::take_finished() {
  std::optional<std::chrono::nanoseconds> total;
  // Slots finish in the order they were ended: stop at the first still running.
  while (waiting_ > 0) {
    Slot& slot = slots_[oldest_];
    D3D11_QUERY_DATA_TIMESTAMP_DISJOINT clock{};
    UINT64 start = 0;
    UINT64 stop = 0;
    const UINT no_flush = D3D11_ASYNC_GETDATA_DONOTFLUSH;
    if (context_->GetData(slot.disjoint.Get(), &clock, sizeof clock, no_flush) != S_OK ||
        context_->GetData(slot.start.Get(), &start, sizeof start, no_flush) != S_OK ||
        context_->GetData(slot.stop.Get(), &stop, sizeof stop, no_flush) != S_OK) {
      break;
    }
    // A disjoint stretch (a clock change, a power event) measured nothing usable.
    if (!clock.Disjoint && clock.Frequency > 0 && stop >= start) {
      const double seconds = static_cast<double>(stop - start) / static_cast<double>(clock.Frequency);
      total = total.value_or(std::chrono::nanoseconds{}) +
              std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::duration<double>(seconds));
    }
    oldest_ = (oldest_ + 1) % slots_.size();
    --waiting_;
  }
  return total;
}

}  // namespace nivora::render::d3d11
