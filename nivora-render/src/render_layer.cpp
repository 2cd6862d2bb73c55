#include "device_request.h"
#include "layer_resources.h"
#include "nivora/log.h"
#include "nivora/render/renderer.h"

namespace nivora::render {
namespace {

// Frames skipped between two attempts at a new device while none can be had
// (about two seconds at the usual frame rates), so a machine without a working
// GPU does not spend every frame asking for one.
constexpr std::uint32_t RECOVERY_RETRY_FRAMES = 60;

void note_device_lost(GpuContext& context, std::string_view why) {
  if (context.device_lost) return;
  context.device_lost = true;
  context.recovery_wait = 0;
  log::warn(LOG_TARGET, "dispositivo gráfico perdido: {}; a recriar", why);
}

// A new device from the same adapter, or from a new adapter when the old one is
// gone too. False while none can be had; the caller skips the frame.
bool recover_device(GpuContext& context, gpu::Surface& surface) {
  if (context.recovery_wait > 0) {
    --context.recovery_wait;
    return false;
  }
  auto device = request_nivora_device(*context.adapter);
  if (!device.ok()) {
    auto adapter = context.instance->request_adapter(nivora_adapter_options(&surface));
    if (adapter.ok()) {
      device = request_nivora_device(*adapter.value());
      if (device.ok()) context.adapter = adapter.value();
    }
  }
  if (!device.ok()) {
    context.recovery_wait = RECOVERY_RETRY_FRAMES;
    return false;
  }
  context.device = device.value().device;
  context.queue = device.value().queue;
  context.device_generation += 1;
  context.device_lost = false;
  log::info(LOG_TARGET, "dispositivo gráfico recriado");
  return true;
}

// The layer's surface and resources on the context's current device.
bool follow_device(GpuContext& context, LayerRenderer& r) {
  if (r.device_generation == context.device_generation) return true;
  auto configured = r.surface->configure(*context.device, r.config);
  auto built = configured.ok() ? build_layer_resources(*context.device, r) : Status{Done{}};
  if (!configured.ok() || !built.ok()) {
    log::debug(LOG_TARGET, "camada por recriar: {}",
               configured.ok() ? built.error() : configured.error());
    return false;
  }
  r.device_generation = context.device_generation;
  return true;
}

// The view of a surface texture, made once per texture the surface hands out.
const std::shared_ptr<gpu::TextureView>* target_view(LayerRenderer& r, gpu::Device& device,
                                                     const std::shared_ptr<gpu::Texture>& texture) {
  for (const TargetView& kept : r.target_views) {
    if (kept.texture == texture) return &kept.view;
  }
  auto view = device.create_view(texture);
  if (!view.ok()) {
    log::debug(LOG_TARGET, "quadro saltado: {}", view.error());
    return nullptr;
  }
  TargetView& slot = r.target_views[r.next_target_view];
  r.next_target_view = (r.next_target_view + 1) % r.target_views.size();
  slot = {texture, std::move(view.value())};
  return &slot.view;
}

}  // namespace

void render_layer(GpuContext& context, LayerRenderer& r, float scale, float time,
                  const FrameOutput& frame, std::optional<FrameSize> size) {
  if (!context.device_lost) {
    if (auto health = context.device->health(); !health.ok()) note_device_lost(context, health.error());
  }
  if (context.device_lost && !recover_device(context, *r.surface)) return;
  if (!follow_device(context, r)) return;

  gpu::Device& device = *context.device;
  const gpu::SurfaceTexture current = r.surface->acquire();
  switch (current.status) {
    case gpu::AcquireStatus::success:
    case gpu::AcquireStatus::suboptimal:
      break;
    case gpu::AcquireStatus::outdated:
    case gpu::AcquireStatus::lost:
      // The next frame draws on the surface configured again with the same settings.
      if (auto configured = r.surface->configure(device, r.config); !configured.ok()) {
        log::debug(LOG_TARGET, "quadro saltado: {}", configured.error());
      }
      return;
    case gpu::AcquireStatus::device_lost:
      note_device_lost(context, gpu::acquire_status_name(current.status));
      return;
    default:
      log::debug(LOG_TARGET, "quadro saltado: {}", gpu::acquire_status_name(current.status));
      return;
  }
  const auto* view = target_view(r, device, current.texture);
  if (view == nullptr) return;
  const FrameSize frame_size = size.value_or(FrameSize{r.config.width, r.config.height});
  encode_frame(r, device, *context.queue, *view, frame_size.width, frame_size.height, scale, time,
               frame);
  switch (r.surface->present()) {
    case gpu::PresentStatus::success:
      break;
    case gpu::PresentStatus::outdated:
    case gpu::PresentStatus::lost:
      if (auto configured = r.surface->configure(device, r.config); !configured.ok()) {
        log::debug(LOG_TARGET, "superfície por configurar: {}", configured.error());
      }
      break;
    case gpu::PresentStatus::device_lost:
      note_device_lost(context, gpu::present_status_name(gpu::PresentStatus::device_lost));
      break;
  }
}

}  // namespace nivora::render
