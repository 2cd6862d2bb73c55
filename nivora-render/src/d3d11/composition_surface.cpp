#include <dxgi1_2.h>

#include "d3d11/d3d11_objects.h"
#include "d3d11/surfaces.h"
#include "nivora/log.h"

namespace nivora::render::d3d11 {
namespace {

// Two buffers: one shown by the compositor, one drawn.
constexpr UINT SWAP_CHAIN_BUFFERS = 2;
// First-in-first-out: wait for one vertical blank, never tear or drop.
constexpr UINT SYNC_INTERVAL = 1;

Error failed(const char* what, HRESULT result) {
  return Error{log::format("{} falhou ({})", what, hresult_text(result))};
}

class CompositionSurface final : public gpu::Surface {
public:
  CompositionSurface(HWND window, std::shared_ptr<CompositionLibrary> library)
      : window_(window), library_(std::move(library)) {
    // A layered window stays invisible until it has attributes or a first
    // UpdateLayeredWindow; full opacity lets the visual's own alpha decide.
    if ((GetWindowLongPtrW(window_, GWL_EXSTYLE) & WS_EX_LAYERED) != 0) {
      SetLayeredWindowAttributes(window_, 0, 255, LWA_ALPHA);
    }
  }

  gpu::SurfaceCapabilities capabilities(const gpu::Adapter&) const override {
    return {{gpu::TextureFormat::bgra8_unorm, gpu::TextureFormat::rgba8_unorm},
            {gpu::AlphaMode::premultiplied}};
  }

  Status configure(gpu::Device& device, const gpu::SurfaceConfig& config) override {
    release();
    core_ = static_cast<Device&>(device).core();
    if (const Status& health = core_->check_lost(); !health.ok()) return health.failure();

    ComPtr<IDXGIDevice1> dxgi;
    HRESULT result = core_->device.As(&dxgi);
    if (FAILED(result)) return failed("IDXGIDevice1", result);
    dxgi->SetMaximumFrameLatency(config.desired_maximum_frame_latency);
    ComPtr<IDXGIAdapter> adapter;
    result = dxgi->GetAdapter(adapter.GetAddressOf());
    if (FAILED(result)) return failed("GetAdapter", result);
    ComPtr<IDXGIFactory2> factory;
    result = adapter->GetParent(IID_PPV_ARGS(factory.GetAddressOf()));
    if (FAILED(result)) return failed("IDXGIFactory2", result);

    DXGI_SWAP_CHAIN_DESC1 desc{};
    desc.Width = config.width;
    desc.Height = config.height;
    desc.Format = dxgi_format(config.format);
    desc.SampleDesc.Count = 1;
    desc.BufferUsage = DXGI_USAGE_RENDER_TARGET_OUTPUT;
    desc.BufferCount = SWAP_CHAIN_BUFFERS;
    desc.Scaling = DXGI_SCALING_STRETCH;
    desc.SwapEffect = DXGI_SWAP_EFFECT_FLIP_SEQUENTIAL;
    desc.AlphaMode = DXGI_ALPHA_MODE_PREMULTIPLIED;
    result = factory->CreateSwapChainForComposition(core_->device.Get(), &desc, nullptr,
                                                    swap_chain_.GetAddressOf());
    if (FAILED(result)) return failed("CreateSwapChainForComposition", result);

    auto composition = library_->create_device(*dxgi.Get());
    if (!composition.ok()) return Error{composition.error()};
    composition_ = composition.value();
    // Topmost: the visual is drawn over anything the window itself would show.
    result = composition_->CreateTargetForHwnd(window_, TRUE, target_.GetAddressOf());
    if (FAILED(result)) return failed("CreateTargetForHwnd", result);
    result = composition_->CreateVisual(visual_.GetAddressOf());
    if (FAILED(result)) return failed("CreateVisual", result);
    result = visual_->SetContent(swap_chain_.Get());
    if (FAILED(result)) return failed("SetContent", result);
    result = target_->SetRoot(visual_.Get());
    if (FAILED(result)) return failed("SetRoot", result);
    result = composition_->Commit();
    if (FAILED(result)) return failed("Commit", result);

    // With the flip model, buffer 0 is always the one to draw next, so one
    // texture object (and one view) serves every frame.
    ComPtr<ID3D11Texture2D> buffer;
    result = swap_chain_->GetBuffer(0, IID_PPV_ARGS(buffer.GetAddressOf()));
    if (FAILED(result)) return failed("GetBuffer", result);
    back_buffer_ = std::make_shared<Texture>(std::move(buffer), config.width, config.height,
                                             config.format);
    return Done{};
  }

  gpu::SurfaceTexture acquire() override {
    if (!back_buffer_) return {gpu::AcquireStatus::outdated, nullptr};
    if (!core_->check_lost().ok()) return {gpu::AcquireStatus::device_lost, nullptr};
    return {gpu::AcquireStatus::success, back_buffer_};
  }

  gpu::PresentStatus present() override {
    if (!swap_chain_) return gpu::PresentStatus::outdated;
    const HRESULT result = swap_chain_->Present(SYNC_INTERVAL, 0);
    if (result == DXGI_ERROR_DEVICE_REMOVED || result == DXGI_ERROR_DEVICE_RESET) {
      const HRESULT reason = core_->device->GetDeviceRemovedReason();
      core_->mark_lost(reason != S_OK ? reason : result);
      return gpu::PresentStatus::device_lost;
    }
    // Occluded is not a failure: the compositor shows the frame when it can.
    if (FAILED(result)) {
      log::debug(D3D11_LOG_TARGET, "Present falhou ({})", hresult_text(result));
      return gpu::PresentStatus::lost;
    }
    return gpu::PresentStatus::success;
  }

  ~CompositionSurface() override { release(); }

private:
  // The target must go before a new one is made for the same window.
  void release() {
    back_buffer_.reset();
    if (target_) target_->SetRoot(nullptr);
    visual_.Reset();
    target_.Reset();
    if (composition_) composition_->Commit();
    composition_.Reset();
    swap_chain_.Reset();
  }

  HWND window_;
  std::shared_ptr<CompositionLibrary> library_;
  std::shared_ptr<DeviceCore> core_;
  ComPtr<IDXGISwapChain1> swap_chain_;
  ComPtr<IDCompositionDevice> composition_;
  ComPtr<IDCompositionTarget> target_;
  ComPtr<IDCompositionVisual> visual_;
  std::shared_ptr<Texture> back_buffer_;
};

}  // namespace

Result<std::shared_ptr<CompositionLibrary>> CompositionLibrary::load(IDXGIDevice& device) {
  HMODULE module = LoadLibraryExW(L"dcomp.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
  if (module == nullptr) return Error{"dcomp.dll ausente"};
  auto create = reinterpret_cast<CreateFunction>(
      reinterpret_cast<void*>(GetProcAddress(module, "DCompositionCreateDevice")));
  if (create == nullptr) {
    FreeLibrary(module);
    return Error{"dcomp.dll sem DCompositionCreateDevice"};
  }
  std::shared_ptr<CompositionLibrary> library(new CompositionLibrary(module, create));
  auto probe = library->create_device(device);
  if (!probe.ok()) return Error{probe.error()};
  return library;
}

CompositionLibrary::~CompositionLibrary() { FreeLibrary(module_); }

Result<ComPtr<IDCompositionDevice>> CompositionLibrary::create_device(IDXGIDevice& device) const {
  ComPtr<IDCompositionDevice> composition;
  const HRESULT result =
      create_(&device, __uuidof(IDCompositionDevice), reinterpret_cast<void**>(composition.GetAddressOf()));
  if (FAILED(result)) return failed("DCompositionCreateDevice", result);
  return composition;
}

std::shared_ptr<gpu::Surface> create_composition_surface(HWND window,
                                                         std::shared_ptr<CompositionLibrary> library) {
  return std::make_shared<CompositionSurface>(window, std::move(library));
}

}  // namespace nivora::render::d3d11
