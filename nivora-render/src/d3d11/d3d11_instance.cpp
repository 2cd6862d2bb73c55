/*
 * Creates Direct3D 11 devices and the surfaces they present to. request_adapter tries a hardware
 * device, then WARP, and wraps the resulting DeviceCore in an Adapter. Each request_device on that
 * adapter hands out a Device and Queue that share the core and one new GpuTimer. Depending on
 * Presentation, create_surface builds a DirectComposition swap chain or a read-back surface
 * feeding UpdateLayeredWindow, after checking the window's extended style.
 */
#include <dxgi1_2.h>

#include "d3d11/d3d11_backend.h"
#include "d3d11/d3d11_objects.h"
#include "d3d11/surfaces.h"
#include "win32/layered_window_sink.h"
#include "nivora/log.h"

namespace nivora::render::d3d11 {
namespace {

// The translated shaders are shader model 5.0.
constexpr D3D_FEATURE_LEVEL REQUIRED_LEVEL = D3D_FEATURE_LEVEL_11_0;

// Feature level 11_0 is the only one offered, so hardware below it fails here and request_adapter
// then tries WARP.
Result<std::shared_ptr<DeviceCore>> create_core(D3D_DRIVER_TYPE type,
                                                std::shared_ptr<ShaderCompiler> compiler) {
  auto core = std::make_shared<DeviceCore>();
  core->compiler = std::move(compiler);
  core->driver_type = type;
  D3D_FEATURE_LEVEL level{};
  // BGRA support: the swap chains and read-back targets are BGRA8.
  const HRESULT result = D3D11CreateDevice(nullptr, type, nullptr, D3D11_CREATE_DEVICE_BGRA_SUPPORT,
                                           &REQUIRED_LEVEL, 1, D3D11_SDK_VERSION,
                                           core->device.GetAddressOf(), &level,
                                           core->context.GetAddressOf());
  // The driver kind in the message shows which attempt refused when request_adapter joins both
  // errors.
  if (FAILED(result)) {
    return Error{log::format("D3D11CreateDevice ({}) falhou ({})",
                             type == D3D_DRIVER_TYPE_WARP ? "WARP" : "hardware", hresult_text(result))};
  }
  return core;
}

class Adapter final : public gpu::Adapter {
public:
  explicit Adapter(std::shared_ptr<DeviceCore> core) : core_(std::move(core)) {}

  std::string info() const override {
    DXGI_ADAPTER_DESC1 desc{};
    ComPtr<IDXGIDevice> dxgi;
    ComPtr<IDXGIAdapter> adapter;
    ComPtr<IDXGIAdapter1> adapter1;
    // If any DXGI query fails, desc stays zeroed, so the ids print as 0x0000 and the description
    // is empty rather than the call failing.
    if (SUCCEEDED(core_->device.As(&dxgi)) && SUCCEEDED(dxgi->GetAdapter(adapter.GetAddressOf())) &&
        SUCCEEDED(adapter.As(&adapter1))) {
      adapter1->GetDesc1(&desc);
    }
    char ids[48];
    std::snprintf(ids, sizeof(ids), "vendor 0x%04X, dispositivo 0x%04X", desc.VendorId, desc.DeviceId);
    // A device counts as software either because it was created as WARP or because the adapter
    // carries its own software flag.
    const bool software = core_->driver_type == D3D_DRIVER_TYPE_WARP ||
                          (desc.Flags & DXGI_ADAPTER_FLAG_SOFTWARE) != 0;
    return log::format("{} ({}), {}, backend Direct3D 11", utf8_from_wide(desc.Description), ids,
                       software ? "software (WARP)" : "hardware");
  }

  gpu::Limits limits() const override {
    // Fixed Direct3D 11 required dimensions, e.g. 16384 for 2D, not values queried from the
    // adapter.
    gpu::Limits limits;
    limits.max_texture_dimension_1d = D3D11_REQ_TEXTURE1D_U_DIMENSION;
    limits.max_texture_dimension_2d = D3D11_REQ_TEXTURE2D_U_OR_V_DIMENSION;
    limits.max_texture_dimension_3d = D3D11_REQ_TEXTURE3D_U_V_OR_W_DIMENSION;
    return limits;
  }

  Result<gpu::DeviceAndQueue> request_device(const gpu::DeviceDesc& desc) override {
    // Only the 2D texture limit is compared; other required limits are accepted as given.
    if (desc.required_limits.max_texture_dimension_2d > limits().max_texture_dimension_2d) {
      return Error{"limite de textura acima do que o adaptador oferece"};
    }
    // After a loss the adapter makes a new device of the same kind; while the
    // old one works every request shares it.
    if (!core_->check_lost().ok()) {
      auto fresh = create_core(core_->driver_type, core_->compiler);
      if (!fresh.ok()) return Error{fresh.error()};
      // Devices and queues handed out earlier keep the old core and stay lost; only later requests
      // get the new device.
      core_ = fresh.value();
    }
    // Each request gets its own timer, shared by that Device and Queue so the encoder and the
    // submit time the same interval.
    auto timer = std::make_shared<GpuTimer>(*core_->device.Get(), core_->context);
    return gpu::DeviceAndQueue{std::make_shared<Device>(core_, timer), std::make_shared<Queue>(core_, timer)};
  }

private:
  std::shared_ptr<DeviceCore> core_;
};

class Instance final : public gpu::Instance {
public:
  Instance(std::shared_ptr<ShaderCompiler> compiler, Presentation presentation)
      : compiler_(std::move(compiler)), presentation_(std::move(presentation)) {}

  Result<std::shared_ptr<gpu::Adapter>> request_adapter(const gpu::AdapterOptions& options) override {
    std::string refusals;
    // refusals keeps the hardware error, so a WARP failure reports both, separated by "; ".
    if (!options.force_fallback_adapter) {
      auto hardware = create_core(D3D_DRIVER_TYPE_HARDWARE, compiler_);
      if (hardware.ok()) return std::shared_ptr<gpu::Adapter>(std::make_shared<Adapter>(hardware.value()));
      refusals = hardware.error() + "; ";
    }
    auto warp = create_core(D3D_DRIVER_TYPE_WARP, compiler_);
    if (warp.ok()) return std::shared_ptr<gpu::Adapter>(std::make_shared<Adapter>(warp.value()));
    return Error{refusals + warp.error()};
  }

  Result<std::shared_ptr<gpu::Surface>> create_surface(const gpu::SurfaceSource& source) override {
    if (source.kind != gpu::SurfaceSource::Kind::win32 || source.hwnd == nullptr) {
      return Error{"Direct3D 11 apresenta apenas em janelas Win32"};
    }
    const HWND window = static_cast<HWND>(source.hwnd);
    const LONG_PTR ex_style = GetWindowLongPtrW(window, GWL_EXSTYLE);
    // A composition library selects the swap-chain path; without one, the window must be layered
    // so UpdateLayeredWindow can show the read-back frames.
    if (presentation_.composition) {
      // With a redirection bitmap the window's own (unpainted, opaque) pixels
      // would lie under the swap chain and black out the desktop.
      if ((ex_style & WS_EX_NOREDIRECTIONBITMAP) == 0) {
        return Error{"a janela não tem WS_EX_NOREDIRECTIONBITMAP; a composição cobriria o ambiente de trabalho"};
      }
      return std::shared_ptr<gpu::Surface>(create_composition_surface(window, presentation_.composition));
    }
    if ((ex_style & WS_EX_LAYERED) == 0) {
      return Error{"a janela não é WS_EX_LAYERED; UpdateLayeredWindow não a atualiza"};
    }
    // Each read-back surface gets its own frame reader and a sink bound to this window.
    return create_readback_surface(create_frame_reader(), win32::create_layered_window_sink(window));
  }

private:
  std::shared_ptr<ShaderCompiler> compiler_;
  Presentation presentation_;
};

}  // namespace

std::shared_ptr<gpu::Instance> create_instance(std::shared_ptr<ShaderCompiler> compiler,
                                               Presentation presentation) {
  return std::make_shared<Instance>(std::move(compiler), std::move(presentation));
}

void simulate_device_loss(gpu::Device& device, HRESULT reason) {
  // The cast requires a Device from this backend; marking the shared core lost affects every
  // Device and Queue on it, and the next request_device replaces the core.
  static_cast<Device&>(device).core()->mark_lost(reason);
}

}  // namespace nivora::render::d3d11
