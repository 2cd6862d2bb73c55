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
  if (auto configured = r.surface->configure(device, r.config); !configured.ok()) {
    return Error{configured.error()};
  }
  if (auto built = build_layer_resources(device, r); !built.ok()) return Error{built.error()};
  return r;
}

Result<LayerRenderer> create_layer_renderer(const GpuContext& context,
                                            std::shared_ptr<gpu::Surface> surface,
                                            std::uint32_t width, std::uint32_t height) {
  auto created = create_layer_renderer(*context.adapter, *context.device, std::move(surface), width, height);
  if (created.ok()) created.value().device_generation = context.device_generation;
  return created;
}

}  // namespace nivora::render
