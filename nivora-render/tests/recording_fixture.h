// A layer renderer on the recording backend, with a 256 × 256 target.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <optional>

#include "nivora/render/recording.h"
#include "nivora/render/renderer.h"

namespace nivora::render {

class RecordingRenderer : public ::testing::Test {
protected:
  void SetUp() override {
    context.instance = instance;
    context.adapter = adapter;
    context.device = device;
    context.queue = queue;
    auto created = create_layer_renderer(*adapter, *device, surface, 256, 256);
    ASSERT_TRUE(created.ok()) << created.error();
    renderer = std::move(created.value());
    target = device->create_view(device->create_texture({.label = "target", .width = 256, .height = 256,
                                                         .format = gpu::TextureFormat::rgba8_unorm})
                                     .value())
                 .value();
    journal->calls.clear();
  }

  // Encodes one frame into the 256 × 256 target; the journal then holds only its calls.
  void encode(const FrameOutput& frame, std::uint32_t width = 256, std::uint32_t height = 256) {
    journal->calls.clear();
    encode_frame(renderer, *device, *queue, target, width, height, 1.0f, 0.0f, frame);
  }

  void render(const FrameOutput& frame, std::optional<FrameSize> size = std::nullopt) {
    render_layer(context, renderer, 1.0f, 0.0f, frame, size);
  }

  const std::vector<std::byte>& uniform_bytes() const {
    return static_cast<const recording::Buffer&>(*renderer.uniform_buffer).bytes;
  }

  std::shared_ptr<recording::Journal> journal = std::make_shared<recording::Journal>();
  std::shared_ptr<recording::Instance> instance = std::make_shared<recording::Instance>(journal);
  std::shared_ptr<recording::Adapter> adapter = std::make_shared<recording::Adapter>(journal);
  std::shared_ptr<recording::Device> device = std::make_shared<recording::Device>(journal);
  std::shared_ptr<recording::Queue> queue = std::make_shared<recording::Queue>(journal);
  std::shared_ptr<recording::Surface> surface = std::make_shared<recording::Surface>(journal);
  GpuContext context;
  LayerRenderer renderer;
  std::shared_ptr<gpu::TextureView> target;
};

inline FrameOutput frame_with_instances(std::size_t n) {
  FrameOutput frame;
  frame.instances.resize(n);
  return frame;
}

inline FrameOutput frame_with_grid(std::uint32_t cols, std::uint32_t rows, std::size_t bytes) {
  FrameOutput frame;
  frame.pass = PASS_FROST;
  frame.grid_cols = cols;
  frame.grid_rows = rows;
  frame.grid.assign(bytes, 7);
  return frame;
}

}  // namespace nivora::render
