#include <algorithm>
#include <bit>
#include <cstddef>
#include <span>
#include <string>
#include <string_view>

#include "layer_resources.h"
#include "nivora/log.h"
#include "nivora/render/globals.h"
#include "nivora/render/renderer.h"

namespace nivora::render {
namespace {

constexpr std::string_view PARTICLE_BUFFER_REFUSED = "particle-buffer";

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
    auto groups = create_bind_groups(device, r, texture.value(), r.terms_texture);
    if (!groups.ok()) {
      log::warn(LOG_TARGET, "grelha {}x{} não criada: {}", cols, rows, groups.error());
      return;
    }
    r.grid_texture = std::move(texture.value());
    r.bind_group = std::move(groups.value().pass);
    r.terms_bind_group = std::move(groups.value().terms);
    r.grid_width = cols;
    r.grid_height = rows;
  }
  queue.write_texture(*r.grid_texture, std::as_bytes(std::span(frame.grid)), cols, rows, cols, rows);
}

// Returns how many instances the buffer holds for this frame: all of them, or,
// when a larger buffer cannot be had, as many as the old one takes (said once
// while the refusal lasts: the frames ask again 30 times a second).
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
      log::forget_repeated(PARTICLE_BUFFER_REFUSED);
    } else {
      log::warn_unless_repeated(PARTICLE_BUFFER_REFUSED, LOG_TARGET, "buffer de {} partículas não criado: {}",
                                capacity, buffer.error());
      n = r.instance_capacity;
    }
  }
  if (n > 0) {
    queue.write_buffer(*r.instance_buffer, 0,
                       std::as_bytes(std::span(frame.instances.data(), static_cast<std::size_t>(n))));
  }
  return static_cast<std::uint32_t>(n);
}

// Draws the first n instances, one draw per run of one particle program, each
// program compiled on first use; a run whose program failed is skipped.
void draw_particles(LayerRenderer& r, gpu::Device& device, gpu::RenderPass& pass, const FrameOutput& frame,
                    std::uint32_t n) {
  plan_particle_runs(std::span(frame.instances.data(), n), r.particle_runs);
  pass.set_vertex_buffer(0, r.instance_buffer, 0, r.instance_buffer->size());
  for (const ParticleRun& run : r.particle_runs) {
    PipelineSlot& slot = r.particle_pipelines[run.program];
    compile_particles_into(slot, device, r, run.program);
    if (!slot.pipeline) continue;  // logged when it failed
    pass.set_pipeline(slot.pipeline);
    pass.draw(4, run.count, 0, run.first);
  }
}

// Plans the frame's pass tiles and uploads them; returns how many the buffer
// holds: all of them, or, when a larger buffer cannot be had, as many as the old
// one takes (the pass then misses the last rows of tiles, and says so).
std::uint32_t upload_pass_tiles(LayerRenderer& r, gpu::Device& device, gpu::Queue& queue, const FrameOutput& frame,
                                std::uint32_t width, std::uint32_t height, float scale) {
  plan_pass_tiles(frame, width, height, scale, r.pass_tiles);
  std::uint64_t n = r.pass_tiles.size();
  if (n > r.tile_capacity) {
    const std::uint64_t capacity = grown_instance_capacity(r.tile_capacity, n);
    auto buffer = device.create_buffer({"pass tiles", capacity * PASS_TILE_STRIDE,
                                        gpu::usage::VERTEX | gpu::usage::COPY_DST});
    if (buffer.ok()) {
      r.tile_buffer = std::move(buffer.value());
      r.tile_capacity = capacity;
    } else {
      log::warn_unless_repeated("pass-tiles", LOG_TARGET,
                                "buffer de {} retângulos da passagem não criado, parte dela não é desenhada: {}",
                                capacity, buffer.error());
      n = r.tile_capacity;
    }
  }
  if (n > 0) {
    queue.write_buffer(*r.tile_buffer, 0,
                       std::as_bytes(std::span(r.pass_tiles.data(), static_cast<std::size_t>(n))));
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

// A terms texture at least the plan's size in the pass bind group: the one in use,
// or a new one large enough for both (passes that take turns on a layer then
// share one texture). Fails when none can be had, leaving the old one.
Status sized_terms_texture(LayerRenderer& r, gpu::Device& device, const TermsPlan& plan) {
  std::uint32_t width = plan.width;
  std::uint32_t height = plan.height;
  if (r.terms_texture) {
    if (r.terms_texture->width() >= width && r.terms_texture->height() >= height) return Done{};
    width = std::max(width, r.terms_texture->width());
    height = std::max(height, r.terms_texture->height());
  }
  const auto refused = [&](const Error& why) {
    return with_context(why, "textura de termos " + std::to_string(width) + "x" + std::to_string(height) +
                                 " não criada");
  };
  auto texture = create_terms_texture(device, width, height);
  if (!texture.ok()) return refused(texture.failure());
  auto view = device.create_view(texture.value());
  if (!view.ok()) return refused(view.failure());
  auto groups = create_bind_groups(device, r, r.grid_texture, texture.value());
  if (!groups.ok()) return refused(groups.failure());
  r.terms_texture = std::move(texture.value());
  r.terms_view = std::move(view.value());
  r.bind_group = std::move(groups.value().pass);
  r.terms_bind_group = std::move(groups.value().terms);
  r.terms_contents = {};
  return Done{};
}

// The terms program of the frame's full-screen pass, compiled on first use; none
// where it failed (logged then).
const std::shared_ptr<gpu::RenderPipeline>* terms_pipeline(LayerRenderer& r, gpu::Device& device,
                                                           std::uint8_t pass) {
  const auto program = terms_program(pass);
  if (!program) return nullptr;
  PipelineSlot& slot = r.terms_pipelines[pass];
  compile_into(slot, device, r, *program);
  return slot.pipeline ? &slot.pipeline : nullptr;
}

// Draws the pass's terms into the terms texture when they are due: every frame for
// terms that change with time, else when the texture holds other terms. Fails
// when the pass cannot have its terms (its draw is then skipped).
Status draw_terms(LayerRenderer& r, gpu::Device& device, gpu::CommandEncoder& encoder,
                  const std::shared_ptr<gpu::RenderPipeline>& pipeline, std::uint8_t pass, std::uint32_t width,
                  std::uint32_t height, float scale, float smooth_scale) {
  const auto plan = terms_plan(pass, width, height, smooth_scale);
  if (!plan) return fail("a passagem " + std::to_string(pass) + " não tem termos");
  if (auto sized = sized_terms_texture(r, device, *plan); !sized.ok()) return sized;
  const TermsContents wanted{pass, width, height, scale, smooth_scale};
  if (!plan->every_frame && r.terms_contents == wanted) return Done{};
  // The terms fill the plan's texels from the top-left corner, and one more
  // column and row where the texture has them: the last pixels of a filtered
  // field read one texel past the plan.
  auto terms = encoder.begin_render_pass({"nivora terms", r.terms_view, gpu::Color{0.0, 0.0, 0.0, 0.0}});
  terms->set_viewport(0.0f, 0.0f, static_cast<float>(std::min(plan->width + 1, r.terms_view->width())),
                      static_cast<float>(std::min(plan->height + 1, r.terms_view->height())), 0.0f, 1.0f);
  terms->set_bind_group(0, r.terms_bind_group);
  terms->set_pipeline(pipeline);
  terms->draw(3, 1, 0, 0);
  terms->end();
  r.terms_contents = wanted;
  return Done{};
}

}  // namespace

std::uint64_t grown_instance_capacity(std::uint64_t current, std::uint64_t n) {
  if (n <= current) return current;
  return std::bit_ceil(n);
}

void encode_frame(LayerRenderer& r, gpu::Device& device, gpu::Queue& queue,
                  const std::shared_ptr<gpu::TextureView>& target, std::uint32_t width,
                  std::uint32_t height, float scale, float time, const FrameOutput& frame) {
  const float smooth_scale = usable_smooth_scale(r.smooth_pass_scale);
  const GlobalsBlock globals = build_globals(width, height, scale, time, frame, smooth_scale);
  queue.write_buffer(*r.uniform_buffer, 0, std::span(globals));
  upload_grid(r, device, queue, frame);
  const std::uint32_t n = upload_instances(r, device, queue, frame);
  const auto* full_screen = pass_pipeline(r, device, frame.pass);
  const auto* terms = full_screen ? terms_pipeline(r, device, frame.pass) : nullptr;
  if (!terms) full_screen = nullptr;
  const std::uint32_t tiles = full_screen ? upload_pass_tiles(r, device, queue, frame, width, height, scale) : 0;
  if (tiles == 0) full_screen = nullptr;

  auto encoder = device.create_command_encoder("nivora");
  if (full_screen) {
    const Status drawn = draw_terms(r, device, *encoder, *terms, frame.pass, width, height, scale, smooth_scale);
    if (!drawn.ok()) {
      log::warn_unless_repeated("terms-texture", LOG_TARGET, "{}; a passagem é saltada", drawn.error());
      full_screen = nullptr;
    }
  }
  auto pass = encoder->begin_render_pass({"nivora", target, gpu::Color{0.0, 0.0, 0.0, 0.0}});
  // The viewport is clipped to the target; `size` in the uniforms stays the frame size.
  pass->set_viewport(0.0f, 0.0f, static_cast<float>(std::min(target->width(), width)),
                     static_cast<float>(std::min(target->height(), height)), 0.0f, 1.0f);
  pass->set_bind_group(0, r.bind_group);
  if (full_screen) {
    pass->set_pipeline(*full_screen);
    pass->set_vertex_buffer(0, r.tile_buffer, 0, r.tile_buffer->size());
    pass->draw(4, tiles, 0, 0);
  }
  if (n > 0) draw_particles(r, device, *pass, frame, n);
  pass->end();
  pass.reset();
  queue.submit(encoder->finish());
}

}  // namespace nivora::render
