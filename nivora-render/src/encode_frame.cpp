#include <algorithm>
#include <bit>
#include <cstddef>
#include <span>

#include "layer_resources.h"
#include "nivora/render/globals.h"
#include "nivora/render/renderer.h"

namespace nivora::render {
namespace {

// Uploads the grid when its dimensions match its length; a new size gets a new
// texture and bind group first. Any other grid leaves the previous one bound.
void upload_grid(LayerRenderer& r, gpu::Device& device, gpu::Queue& queue, const FrameOutput& frame) {
  const std::uint32_t cols = frame.grid_cols;
  const std::uint32_t rows = frame.grid_rows;
  if (cols == 0 || rows == 0) return;
  if (frame.grid.size() != std::uint64_t{cols} * rows) return;
  if (cols != r.grid_width || rows != r.grid_height) {
    r.grid_texture = create_grid_texture(device, cols, rows);
    r.grid_width = cols;
    r.grid_height = rows;
    r.bind_group = create_globals_bind_group(device, r);
  }
  queue.write_texture(*r.grid_texture, std::as_bytes(std::span(frame.grid)), cols, rows, cols, rows);
}

void upload_instances(LayerRenderer& r, gpu::Device& device, gpu::Queue& queue,
                      const FrameOutput& frame) {
  const std::uint64_t n = frame.instances.size();
  if (n > r.instance_capacity) {
    r.instance_capacity = grown_instance_capacity(r.instance_capacity, n);
    r.instance_buffer = device.create_buffer({"particles", r.instance_capacity * INSTANCE_STRIDE,
                                              gpu::usage::VERTEX | gpu::usage::COPY_DST});
  }
  if (n > 0) queue.write_buffer(*r.instance_buffer, 0, std::as_bytes(std::span(frame.instances)));
}

// The frame's full-screen pipeline, compiled on first use; none for pass 255 or
// a number that names no pass.
std::shared_ptr<gpu::RenderPipeline> pass_pipeline(LayerRenderer& r, gpu::Device& device,
                                                   std::uint8_t pass) {
  const auto program = full_screen_program(pass);
  if (!program) return nullptr;
  auto& slot = r.pass_pipelines[pass];
  if (!slot) slot = create_pipeline(device, r, *program);
  return slot;
}

}  // namespace

std::uint64_t grown_instance_capacity(std::uint64_t current, std::uint64_t n) {
  if (n <= current) return current;
  return std::bit_ceil(n);
}

void encode_frame(LayerRenderer& r, gpu::Device& device, gpu::Queue& queue,
                  const std::shared_ptr<gpu::TextureView>& target, std::uint32_t width,
                  std::uint32_t height, float scale, float time, const FrameOutput& frame) {
  const GlobalsBlock globals = build_globals(width, height, scale, time, frame);
  queue.write_buffer(*r.uniform_buffer, 0, std::span(globals));
  upload_grid(r, device, queue, frame);
  upload_instances(r, device, queue, frame);
  const auto full_screen = pass_pipeline(r, device, frame.pass);

  auto encoder = device.create_command_encoder("nivora");
  auto pass = encoder->begin_render_pass({"nivora", target, gpu::Color{0.0, 0.0, 0.0, 0.0}});
  // The viewport is clipped to the target; `size` in the uniforms stays the frame size.
  pass->set_viewport(0.0f, 0.0f, static_cast<float>(std::min(target->width(), width)),
                     static_cast<float>(std::min(target->height(), height)), 0.0f, 1.0f);
  pass->set_bind_group(0, r.bind_group);
  if (full_screen) {
    pass->set_pipeline(full_screen);
    pass->draw(3, 1, 0, 0);
  }
  const auto n = static_cast<std::uint32_t>(frame.instances.size());
  if (n > 0) {
    pass->set_pipeline(r.particle_pipeline);
    pass->set_vertex_buffer(0, r.instance_buffer, 0, r.instance_buffer->size());
    pass->draw(4, n, 0, 0);
  }
  pass->end();
  queue.submit(encoder->finish());
}

}  // namespace nivora::render
