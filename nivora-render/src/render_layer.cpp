#include "nivora/log.h"
#include "nivora/render/renderer.h"

namespace nivora::render {

void render_layer(LayerRenderer& r, gpu::Device& device, gpu::Queue& queue, float scale,
                  float time, const FrameOutput& frame, std::optional<FrameSize> size) {
  const gpu::SurfaceTexture current = r.surface->acquire();
  switch (current.status) {
    case gpu::AcquireStatus::success:
    case gpu::AcquireStatus::suboptimal:
      break;
    case gpu::AcquireStatus::outdated:
    case gpu::AcquireStatus::lost:
      // The next frame draws on the surface configured again with the same settings.
      r.surface->configure(device, r.config);
      return;
    default:
      log::debug(LOG_TARGET, "quadro saltado: {}", gpu::acquire_status_name(current.status));
      return;
  }
  const FrameSize frame_size = size.value_or(FrameSize{r.config.width, r.config.height});
  encode_frame(r, device, queue, device.create_view(current.texture), frame_size.width,
               frame_size.height, scale, time, frame);
  r.surface->present();
}

}  // namespace nivora::render
