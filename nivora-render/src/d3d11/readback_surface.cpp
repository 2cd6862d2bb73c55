#include <cstring>
#include <vector>

#include "d3d11/d3d11_objects.h"
#include "d3d11/surfaces.h"
#include "nivora/log.h"
#include "win32/layered_presenter.h"

namespace nivora::render::d3d11 {
namespace {

constexpr std::uint32_t BYTES_PER_PIXEL = 4;

bool is_removal(HRESULT result) {
  return result == DXGI_ERROR_DEVICE_REMOVED || result == DXGI_ERROR_DEVICE_RESET;
}

class ReadbackSurface final : public OffscreenSurface {
public:
  explicit ReadbackSurface(HWND window) : window_(window) {}

  gpu::SurfaceCapabilities capabilities(const gpu::Adapter&) const override {
    // The layered window takes premultiplied BGRA, so the frame is drawn as such.
    return {{gpu::TextureFormat::bgra8_unorm}, {gpu::AlphaMode::premultiplied}};
  }

  Status configure(gpu::Device& device, const gpu::SurfaceConfig& config) override {
    target_.reset();
    staging_.Reset();
    presenter_.reset();
    core_ = static_cast<Device&>(device).core();
    if (const auto& lost = core_->check_lost()) return Error{*lost};
    gpu::TextureDesc desc;
    desc.label = "surface";
    desc.width = config.width;
    desc.height = config.height;
    desc.format = config.format;
    desc.usage = gpu::usage::RENDER_ATTACHMENT;
    auto target = device.create_texture(desc);
    if (!target.ok()) return Error{target.error()};

    D3D11_TEXTURE2D_DESC staging{};
    staging.Width = config.width;
    staging.Height = config.height;
    staging.MipLevels = 1;
    staging.ArraySize = 1;
    staging.Format = dxgi_format(config.format);
    staging.SampleDesc.Count = 1;
    staging.Usage = D3D11_USAGE_STAGING;
    staging.CPUAccessFlags = D3D11_CPU_ACCESS_READ;
    const HRESULT result = core_->device->CreateTexture2D(&staging, nullptr, staging_.GetAddressOf());
    if (FAILED(result)) return Error{log::format("textura de leitura falhou ({})", hresult_text(result))};

    if (window_ != nullptr) {
      auto presenter = win32::LayeredPresenter::create(window_, config.width, config.height);
      if (!presenter.ok()) return Error{presenter.error()};
      presenter_ = std::move(presenter.value());
    } else {
      pixels_.assign(std::size_t{config.width} * config.height * BYTES_PER_PIXEL, 0);
    }
    target_ = std::static_pointer_cast<Texture>(target.value());
    return Done{};
  }

  gpu::SurfaceTexture acquire() override {
    if (!target_) return {gpu::AcquireStatus::outdated, nullptr};
    if (core_->check_lost()) return {gpu::AcquireStatus::device_lost, nullptr};
    return {gpu::AcquireStatus::success, target_};
  }

  gpu::PresentStatus present() override {
    if (!target_) return gpu::PresentStatus::outdated;
    ID3D11DeviceContext& context = *core_->context.Get();
    context.CopyResource(staging_.Get(), target_->texture.Get());
    D3D11_MAPPED_SUBRESOURCE mapped{};
    const HRESULT result = context.Map(staging_.Get(), 0, D3D11_MAP_READ, 0, &mapped);
    if (FAILED(result)) {
      if (is_removal(result) || core_->check_lost()) {
        core_->mark_lost(result);
        return gpu::PresentStatus::device_lost;
      }
      log::debug(D3D11_LOG_TARGET, "leitura do quadro falhou ({})", hresult_text(result));
      return gpu::PresentStatus::lost;
    }
    const auto* rows = static_cast<const std::uint8_t*>(mapped.pData);
    const std::uint32_t width = target_->width();
    const std::uint32_t height = target_->height();
    // The mapped rows may be padded; the frame's rows are packed.
    auto* frame = presenter_ ? reinterpret_cast<std::uint8_t*>(presenter_->pixels().data())
                             : pixels_.data();
    const std::size_t row_bytes = std::size_t{width} * BYTES_PER_PIXEL;
    for (std::uint32_t y = 0; y < height; ++y) {
      std::memcpy(frame + y * row_bytes, rows + std::size_t{y} * mapped.RowPitch, row_bytes);
    }
    context.Unmap(staging_.Get(), 0);
    const Status shown = presenter_ ? presenter_->present() : Status{Done{}};
    if (!shown.ok() && !presenter_failed_) {
      // Logged once: a window that refuses one frame refuses the next ones too.
      presenter_failed_ = true;
      log::warn(D3D11_LOG_TARGET, "janela não atualizada: {}", shown.error());
    }
    return gpu::PresentStatus::success;
  }

  std::span<const std::uint8_t> pixels() const override { return pixels_; }
  std::uint32_t width() const override { return target_ ? target_->width() : 0; }
  std::uint32_t height() const override { return target_ ? target_->height() : 0; }

private:
  HWND window_;
  std::unique_ptr<win32::LayeredPresenter> presenter_;
  std::shared_ptr<DeviceCore> core_;
  std::shared_ptr<Texture> target_;
  ComPtr<ID3D11Texture2D> staging_;
  std::vector<std::uint8_t> pixels_;
  bool presenter_failed_ = false;
};

}  // namespace

std::shared_ptr<OffscreenSurface> create_readback_surface(HWND window) {
  return std::make_shared<ReadbackSurface>(window);
}

std::shared_ptr<OffscreenSurface> create_offscreen_surface() { return create_readback_surface(nullptr); }

}  // namespace nivora::render::d3d11
