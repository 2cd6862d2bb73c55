#include "device_request.h"
#include "nivora/log.h"
#include "nivora/render/renderer.h"

namespace nivora::render {

gpu::AdapterOptions nivora_adapter_options(gpu::Surface* compatible_surface) {
  gpu::AdapterOptions options;
  options.power_preference = gpu::PowerPreference::low_power;
  options.force_fallback_adapter = false;
  options.compatible_surface = compatible_surface;
  return options;
}

Result<gpu::DeviceAndQueue> request_nivora_device(gpu::Adapter& adapter) {
  const gpu::Limits adapter_limits = adapter.limits();
  gpu::DeviceDesc desc;
  desc.label = "nivora";
  desc.required_limits.max_texture_dimension_1d = adapter_limits.max_texture_dimension_1d;
  desc.required_limits.max_texture_dimension_2d = adapter_limits.max_texture_dimension_2d;
  desc.required_limits.max_texture_dimension_3d = adapter_limits.max_texture_dimension_3d;
  return adapter.request_device(desc);
}

Result<GpuContext> create_gpu_context(std::shared_ptr<gpu::Instance> instance,
                                      gpu::Surface& first_surface) {
  auto adapter = instance->request_adapter(nivora_adapter_options(&first_surface));
  if (!adapter.ok()) return Error{log::format("sem adaptador gráfico: {}", adapter.error())};
  log::info(LOG_TARGET, "GPU: {}", adapter.value()->info());
  auto device = request_nivora_device(*adapter.value());
  if (!device.ok()) return Error{log::format("sem dispositivo gráfico: {}", device.error())};

  GpuContext context;
  context.instance = std::move(instance);
  context.adapter = adapter.value();
  context.device = device.value().device;
  context.queue = device.value().queue;
  return context;
}

}  // namespace nivora::render
