#include "nivora/render/globals.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace nivora::render {
namespace {

template <typename T>
void put(GlobalsBlock& block, std::size_t offset, const T& value) {
  std::memcpy(block.data() + offset, &value, sizeof(T));
}

// Copies the first 32 rectangles and returns how many were copied.
std::uint32_t put_rects(GlobalsBlock& block, std::size_t offset, const std::vector<Rect>& rects) {
  const std::size_t count = std::min(rects.size(), MAX_SHADER_RECTS);
  for (std::size_t i = 0; i < count; ++i) {
    const Rect& r = rects[i];
    const float xywh[4] = {r.x, r.y, r.w, r.h};
    put(block, offset + i * sizeof(xywh), xywh);
  }
  return static_cast<std::uint32_t>(count);
}

}  // namespace

// Host floats and integers are little-endian IEEE on every target we build for,
// so the fields are copied as they are.
GlobalsBlock build_globals(std::uint32_t width, std::uint32_t height, float scale, float time,
                           const FrameOutput& frame, float smooth_scale) {
  GlobalsBlock block{};
  put(block, GlobalsOffsets::size, static_cast<float>(width));
  put(block, GlobalsOffsets::size + 4, static_cast<float>(height));
  put(block, GlobalsOffsets::time, time);
  put(block, GlobalsOffsets::scale, scale);
  put(block, GlobalsOffsets::intensity, frame.params[0]);
  put(block, GlobalsOffsets::rect_count, put_rects(block, GlobalsOffsets::rects, frame.rects));
  put(block, GlobalsOffsets::occluder_count,
      put_rects(block, GlobalsOffsets::occluders, frame.occluders));
  put(block, GlobalsOffsets::occluder_radius, frame.occluder_radius);
  put(block, GlobalsOffsets::params, frame.params);
  put(block, GlobalsOffsets::params + sizeof(float) * frame_param::SMOOTH_SCALE, smooth_scale);
  return block;
}

}  // namespace nivora::render
