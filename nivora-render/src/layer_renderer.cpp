#include <algorithm>

#include "nivora/log.h"
#include "nivora/render/globals.h"
#include "nivora/render/renderer.h"
#include "nivora/render/surface_choice.h"
#include "layer_resources.h"

namespace nivora::render {

Result<LayerRenderer> create_layer_renderer(const gpu::Adapter& adapter, gpu::Device& device,
                                            std::shared_ptr<gpu::Surface> surface,
                                            std::uint32_t width, std::uint32_t height) {
  const gpu::SurfaceCapabilities caps = surface->capabilities(adapter);
  const auto format = choose_surface_format(caps.formats);
  if (!format) return Error{"superfície incompatível com o adaptador"};
  const AlphaChoice alpha = choose_alpha_mode(caps.alpha_modes);
  if (!alpha.transparent) {
    log::warn(LOG_TARGET, "a superfície não suporta transparência: {}",
              alpha_mode_list(caps.alpha_modes));
  }
  log::info(LOG_TARGET, "superfície {}, alpha {}", gpu::format_name(*format),
            gpu::alpha_mode_name(alpha.mode));

  LayerRenderer r;
  r.surface = std::move(surface);
  r.format = *format;
  r.config.usage = gpu::usage::RENDER_ATTACHMENT;
  r.config.format = *format;
  r.config.width = std::max(width, 1u);
  r.config.height = std::max(height, 1u);
  r.config.present_mode = gpu::PresentMode::fifo;
  r.config.desired_maximum_frame_latency = 2;
  r.config.alpha_mode = alpha.mode;
  r.surface->configure(device, r.config);

  r.bind_group_layout = create_globals_layout(device);
  r.pipeline_layout = device.create_pipeline_layout({"nivora", r.bind_group_layout});
  r.uniform_buffer =
      device.create_buffer({"globals", GLOBALS_SIZE, gpu::usage::UNIFORM | gpu::usage::COPY_DST});
  r.instance_buffer = device.create_buffer({"particles", INITIAL_INSTANCE_CAPACITY * INSTANCE_STRIDE,
                                            gpu::usage::VERTEX | gpu::usage::COPY_DST});
  r.instance_capacity = INITIAL_INSTANCE_CAPACITY;
  r.sampler = device.create_sampler({.label = "grid"});
  r.grid_texture = create_grid_texture(device, 1, 1);
  r.grid_width = 1;
  r.grid_height = 1;
  r.bind_group = create_globals_bind_group(device, r);
  r.particle_pipeline = create_pipeline(device, r, ShaderProgram::particles);
  return r;
}

}  // namespace nivora::render
