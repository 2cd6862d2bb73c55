// One headless OpenGL renderer (EGL surfaceless, Mesa) shared by the pixel tests.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "nivora/render/gl_backend.h"
#include "nivora/render/renderer.h"

namespace nivora::render {

struct Pixel {
  int r = 0;
  int g = 0;
  int b = 0;
  int a = 0;
};

// RGBA8 premultiplied pixels of one frame, rows from the top.
struct Image {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> bytes;

  Pixel at(int x, int y) const;
  int max_alpha() const;
  bool all_transparent() const;
  // Largest and mean channel difference to `other` (same size).
  int max_difference(const Image& other) const;
  double mean_difference(const Image& other) const;
};

class GlTarget : public ::testing::Test {
protected:
  static constexpr std::uint32_t SIZE = 256;

  void SetUp() override;
  Image draw(const FrameOutput& frame, float scale = 1.0f, float time = 0.0f);
  // Draws without reading the pixels back.
  void render(const FrameOutput& frame, float scale = 1.0f, float time = 0.0f);
  gpu::Device& device();
  LayerRenderer& renderer();

public:
  // The context every GL test shares (one per process: under WGL a second one
  // would become the thread's current context); why there is none otherwise.
  static Result<GpuContext*> shared_context();

private:
  struct Shared;
  static Shared* shared();
};

// A frame whose one occluder hides nothing, ready for instances or a pass.
FrameOutput blank_frame(float intensity = 1.0f);
Instance make_instance(std::uint32_t shape, Vec2 pos, float size, float aux = 0.0f,
                       float seed = 0.0f, Rgba color = {1.0f, 1.0f, 1.0f, 1.0f});

}  // namespace nivora::render
