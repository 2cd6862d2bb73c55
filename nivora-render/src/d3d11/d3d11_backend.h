// The Direct3D 11 backend: instance, adapters and the surfaces it presents to.
// Used by the Windows backend chooser and by the backend's own tests.
#pragma once

#include <windows.h>

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "d3d11/shader_compiler.h"
#include "nivora/render/gpu.h"
#include "nivora/render/readback.h"
#include "nivora/base/result.h"

namespace nivora::render::d3d11 {

class CompositionLibrary;

// How surfaces for windows present: a DirectComposition swap chain when the
// library is set, otherwise the frame is read back and shown with
// UpdateLayeredWindow.
struct Presentation {
  std::shared_ptr<CompositionLibrary> composition;
};

// An instance whose adapters create devices on the default adapter, hardware
// first and WARP when the hardware refuses (or when asked for the fallback).
std::shared_ptr<gpu::Instance> create_instance(std::shared_ptr<ShaderCompiler> compiler,
                                               Presentation presentation);

// Render targets of read-back surfaces, copied through a staging texture.
std::unique_ptr<FrameReader> create_frame_reader();

// A surface without a window, for tests and tools.
std::shared_ptr<OffscreenSurface> create_offscreen_surface();

// Test seam for device loss: makes the device behind `device` report `reason`
// as if the runtime had removed it.
void simulate_device_loss(gpu::Device& device, HRESULT reason);

}  // namespace nivora::render::d3d11
