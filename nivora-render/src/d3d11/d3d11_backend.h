// The Direct3D 11 backend: instance, adapters and the surfaces it presents to.
// Used by the Windows backend chooser and by the backend's own tests.
#pragma once

#include <windows.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <vector>

#include "d3d11/shader_compiler.h"
#include "nivora/render/gpu.h"
#include "nivora/render/result.h"

namespace nivora::render::d3d11 {

// Puts a read-back frame on a layered window (UpdateLayeredWindow).
class WindowPresenter {
public:
  virtual ~WindowPresenter() = default;
  // BGRA8 premultiplied rows from the top of the frame, `stride` bytes apart.
  virtual Status present(const std::uint8_t* pixels, std::uint32_t width, std::uint32_t height,
                         std::uint32_t stride) = 0;
};
using WindowPresenterFactory = std::function<Result<std::unique_ptr<WindowPresenter>>(HWND)>;

class CompositionLibrary;

// How surfaces for windows present: a DirectComposition swap chain when
// `composition` is set, otherwise read back and handed to a presenter.
struct Presentation {
  std::shared_ptr<CompositionLibrary> composition;
  WindowPresenterFactory presenter;
};

// An instance whose adapters create devices on the default adapter, hardware
// first and WARP when the hardware refuses (or when asked for the fallback).
std::shared_ptr<gpu::Instance> create_instance(std::shared_ptr<ShaderCompiler> compiler,
                                               Presentation presentation);

// A surface without a window, for tests and tools: a BGRA8 render target whose
// frame is read back at present().
class OffscreenSurface : public gpu::Surface {
public:
  // The last presented frame: BGRA8, premultiplied, rows from the top, tightly packed.
  virtual std::span<const std::uint8_t> pixels() const = 0;
  virtual std::uint32_t width() const = 0;
  virtual std::uint32_t height() const = 0;
};
std::shared_ptr<OffscreenSurface> create_offscreen_surface();

// Test seam for device loss: makes the device behind `device` report `reason`
// as if the runtime had removed it.
void simulate_device_loss(gpu::Device& device, HRESULT reason);

}  // namespace nivora::render::d3d11
