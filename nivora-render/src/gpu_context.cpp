#include "nivora/log.h"
#include "nivora/render/renderer.h"

namespace nivora::render {

Result<GpuContext> create_gpu_context(std::shared_ptr<gpu::Instance> instance,
                                      gpu::Surface& first_surface) {
  gpu::AdapterOptions options;
  options.power_preference = gpu::PowerPreference::low_power;
  options.force_fallback_adapter = false;
  options.compatible_surface = &first_surface;
  auto adapter = instance->request_adapter(options);
  if (!adapter.ok()) return Error{log::format("sem adaptador gráfico: {}", adapter.error())};
  log::info(LOG_TARGET, "GPU: {}", adapter.value()->info());

  // Conservative down-level limits, except that textures may be as large as the
  // adapter allows (a 4K monitor needs more than 2048 pixels).
  const gpu::Limits adapter_limits = adapter.value()->limits();
  gpu::DeviceDesc desc;
  desc.label = "nivora";
  desc.required_limits.max_texture_dimension_1d = adapter_limits.max_texture_dimension_1d;
  desc.required_limits.max_texture_dimension_2d = adapter_limits.max_texture_dimension_2d;
  desc.required_limits.max_texture_dimension_3d = adapter_limits.max_texture_dimension_3d;
  auto device = adapter.value()->request_device(desc);
  if (!device.ok()) return Error{log::format("sem dispositivo gráfico: {}", device.error())};

  return GpuContext{std::move(instance), adapter.value(), device.value().device,
                    device.value().queue};
}

}  // namespace nivora::render
