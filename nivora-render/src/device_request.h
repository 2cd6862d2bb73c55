// The one way the renderer asks an adapter for its device: at start and again
// after the device was lost.
#pragma once

#include "nivora/render/gpu.h"
#include "nivora/base/result.h"

namespace nivora::render {

// Conservative down-level limits, except that textures may be as large as the
// adapter allows (a 4K monitor needs more than 2048 pixels).
Result<gpu::DeviceAndQueue> request_nivora_device(gpu::Adapter& adapter);

gpu::AdapterOptions nivora_adapter_options(gpu::Surface* compatible_surface);

}  // namespace nivora::render
