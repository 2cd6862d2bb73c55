// A Direct3D 11 device, an offscreen target and the test programs, shared by
// the backend's pixel tests.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "d3d11/d3d11_backend.h"
#include "nivora/core/frame.h"
#include "nivora/render/gpu.h"

namespace nivora::render::d3d11::test {

// One pixel of the read-back frame, in the target's BGRA order.
struct Bgra {
  int b = 0;
  int g = 0;
  int r = 0;
  int a = 0;
  bool operator==(const Bgra&) const = default;
};
std::ostream& operator<<(std::ostream& out, const Bgra& pixel);
// Each channel within `tolerance` of the other's.
bool close_to(const Bgra& a, const Bgra& b, int tolerance = 1);

template <typename T>
std::shared_ptr<T> made(gpu::Created<T> created) {
  EXPECT_TRUE(created.ok()) << created.error();
  return created.ok() ? created.value() : nullptr;
}

// The backend (compiler, instance, adapter, device) lives for the whole run.
struct Backend {
  std::string error;
  std::shared_ptr<ShaderCompiler> compiler;
  std::shared_ptr<gpu::Instance> instance;
  std::shared_ptr<gpu::Adapter> adapter;
  gpu::DeviceAndQueue device;
};
Backend& backend();

struct Viewport {
  float width = 0.0f;
  float height = 0.0f;
};

class D3d11Target : public ::testing::Test {
protected:
  static constexpr std::uint32_t WIDTH = 32;
  static constexpr std::uint32_t HEIGHT = 16;
  static constexpr std::uint64_t UNIFORM_SIZE = 32;
  static constexpr std::uint64_t INSTANCE_CAPACITY = 8;

  void SetUp() override;
  // Builds the test's resources on `device` and configures the surface for it.
  void build(gpu::Device& device);

  gpu::Device& device() { return *device_; }
  gpu::Queue& queue() { return *queue_; }

  // b0: frame size, grid mode (1: full-screen pass shows the grid), colour.
  void write_uniforms(float grid_mode, Rgba premultiplied_colour);
  // One frame: cleared, the optional full-screen pass, the instances.
  void draw(const std::vector<Instance>& instances, bool full_screen_pass = false,
            std::optional<Viewport> viewport = std::nullopt);
  Bgra at(std::uint32_t x, std::uint32_t y) const;

  std::shared_ptr<gpu::Device> device_;
  std::shared_ptr<gpu::Queue> queue_;
  std::shared_ptr<gpu::Surface> surface_;
  std::shared_ptr<OffscreenSurface> offscreen_;  // the surface, unless a test gives a window's
  std::shared_ptr<gpu::Buffer> uniforms_;
  std::shared_ptr<gpu::Buffer> instances_;
  std::shared_ptr<gpu::Texture> grid_;
  std::shared_ptr<gpu::Sampler> sampler_;
  std::shared_ptr<gpu::BindGroupLayout> layout_;
  std::shared_ptr<gpu::Texture> terms_;  // RGBA16, WIDTH × HEIGHT; in bind_group_
  std::shared_ptr<gpu::BindGroup> bind_group_;
  std::shared_ptr<gpu::BindGroup> drawing_terms_;  // the grid in the terms binding
  std::shared_ptr<gpu::RenderPipeline> quads_;
  std::shared_ptr<gpu::RenderPipeline> full_screen_;
  std::shared_ptr<gpu::RenderPipeline> terms_reader_;  // shows the terms texture, see TERMS_PIXEL
};

// A quad of half size `size` centred at (x, y) in frame pixels.
Instance quad(float x, float y, float size, Rgba premultiplied_colour, std::uint32_t shape = 0);

}  // namespace nivora::render::d3d11::test
