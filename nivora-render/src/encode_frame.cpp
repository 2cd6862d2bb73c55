#include <algorithm>
#include <bit>
#include <cstddef>
#include <span>

#include "layer_resources.h"
#include "nivora/log.h"
#include "nivora/render/globals.h"
#include "nivora/render/renderer.h"

namespace nivora::render {
namespace {

// Uploads the grid when its dimensions match its length; a new size gets a new
// texture and bind group first. Any other grid leaves the previous one bound, and
// so does a new texture that cannot be created.
void upload_grid(LayerRenderer& r, gpu::Device& device, gpu::Queue& queue, const FrameOutput& frame) {
  const std::uint32_t cols = frame.grid_cols;
  const std::uint32_t rows = frame.grid_rows;
  if (cols == 0 || rows == 0) return;
  if (frame.grid.size() != std::uint64_t{cols} * rows) return;
  if (cols != r.grid_width || rows != r.grid_height) {
    auto texture = create_grid_texture(device, cols, rows);
    if (!texture.ok()) {
      log::warn(LOG_TARGET, "grelha {}x{} não criada: {}", cols, rows, texture.error());
      return;
    }
    auto group = create_globals_bind_group(device, r, texture.value());
    if (!group.ok()) {
      log::warn(LOG_TARGET, "grelha {}x{} não criada: {}", cols, rows, group.error());
      return;
    }
    r.grid_texture = std::move(texture.value());
    r.bind_group = std::move(group.value());
    r.grid_width = cols;
    r.grid_height = rows;
  }
  queue.write_texture(*r.grid_texture, std::as_bytes(std::span(frame.grid)), cols, rows, cols, rows);
}

// Returns how many instances the buffer holds for this frame: all of them, or,
// when a larger buffer cannot be had, as many as the old one takes.
std::uint32_t upload_instances(LayerRenderer& r, gpu::Device& device, gpu::Queue& queue,
                               const FrameOutput& frame) {
  std::uint64_t n = frame.instances.size();
  if (n > r.instance_capacity) {
    const std::uint64_t capacity = grown_instance_capacity(r.instance_capacity, n);
    auto buffer = device.create_buffer({"particles", capacity * INSTANCE_STRIDE,
                                        gpu::usage::VERTEX | gpu::usage::COPY_DST});
    if (buffer.ok()) {
      r.instance_buffer = std::move(buffer.value());
      r.instance_capacity = capacity;
    } else {
      log::warn(LOG_TARGET, "buffer de {} partículas não criado: {}", capacity, buffer.error());
      n = r.instance_capacity;
    }
  }
  if (n > 0) {
    queue.write_buffer(*r.instance_buffer, 0,
                       std::as_bytes(std::span(frame.instances.data(), static_cast<std::size_t>(n))));
  }
  return static_cast<std::uint32_t>(n);
}

// The frame's full-screen pipeline, compiled on first use; none for pass 255, a
// number that names no pass, or a pass whose pipeline failed.
const std::shared_ptr<gpu::RenderPipeline>* pass_pipeline(LayerRenderer& r, gpu::Device& device,
                                                          std::uint8_t pass) {
  const auto program = full_screen_program(pass);
  if (!program) return nullptr;
  PipelineSlot& slot = r.pass_pipelines[pass];
  compile_into(slot, device, r, *program);
  return slot.pipeline ? &slot.pipeline : nullptr;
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
  const std::uint32_t n = upload_instances(r, device, queue, frame);
  const auto* full_screen = pass_pipeline(r, device, frame.pass);

  auto encoder = device.create_command_encoder("nivora");
  auto pass = encoder->begin_render_pass({"nivora", target, gpu::Color{0.0, 0.0, 0.0, 0.0}});
  // The viewport is clipped to the target; `size` in the uniforms stays the frame size.
  pass->set_viewport(0.0f, 0.0f, static_cast<float>(std::min(target->width(), width)),
                     static_cast<float>(std::min(target->height(), height)), 0.0f, 1.0f);
  pass->set_bind_group(0, r.bind_group);
  if (full_screen) {
    pass->set_pipeline(*full_screen);
    pass->draw(3, 1, 0, 0);
  }
  if (n > 0 && r.particle_pipeline.pipeline) {
    pass->set_pipeline(r.particle_pipeline.pipeline);
    pass->set_vertex_buffer(0, r.instance_buffer, 0, r.instance_buffer->size());
    pass->draw(4, n, 0, 0);
  }
  pass->end();
  pass.reset();
  queue.submit(encoder->finish());
}

}  // namespace nivora::render
