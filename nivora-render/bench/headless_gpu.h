// The GPU the pass benchmarks draw on: headless OpenGL with one offscreen layer of a
// fixed size, created once per process. `renderer` is empty when GL cannot start.
#pragma once

#include <cstdint>
#include <optional>

#include "nivora/render/gl_backend.h"
#include "nivora/render/renderer.h"

namespace nivora::render::bench {

struct HeadlessGpu {
  GpuContext context;
  std::optional<LayerRenderer> renderer;
};

template <std::uint32_t Width, std::uint32_t Height>
HeadlessGpu& headless_gpu() {
  static HeadlessGpu* shared = [] {
    auto* g = new HeadlessGpu;
    auto instance = gl::create_headless_instance();
    if (!instance.ok()) return g;
    auto surface = gl::create_offscreen_surface();
    auto context = create_gpu_context(instance.value(), *surface);
    if (!context.ok()) return g;
    g->context = context.value();
    auto renderer = create_layer_renderer(*g->context.adapter, *g->context.device, surface, Width, Height);
    if (renderer.ok()) g->renderer = std::move(renderer.value());
    return g;
  }();
  return *shared;
}

}  // namespace nivora::render::bench
