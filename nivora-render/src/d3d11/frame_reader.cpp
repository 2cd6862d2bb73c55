#include <cstring>

#include "d3d11/d3d11_objects.h"
#include "d3d11/surfaces.h"
#include "frame_reading.h"
#include "nivora/log.h"

namespace nivora::render::d3d11 {
namespace {

bool is_removal(HRESULT result) {
  return result == DXGI_ERROR_DEVICE_REMOVED || result == DXGI_ERROR_DEVICE_RESET;
}

// Copies the target into a CPU-readable staging texture of the same size and
// maps it; the mapped rows go straight into the caller's memory.
class D3d11FrameReader final : public FrameReader {
public:
  gpu::Created<gpu::Texture> create_target(gpu::Device& device,
                                           const gpu::SurfaceConfig& config) override {
    staging_.Reset();
    core_ = static_cast<Device&>(device).core();
    auto target = device.create_texture(frame_target_desc(config));
    if (!target.ok()) return target.failure();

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
    return target;
  }

  Status read(gpu::Texture& target, FrameBuffer out) override {
    const std::size_t width = target.width();
    const std::size_t height = target.height();
    const std::size_t row_bytes = width * FRAME_BYTES_PER_PIXEL;
    if (Status fits = check_frame_buffer(out, width, height); !fits.ok()) return fits;
    ID3D11DeviceContext& context = *core_->context.Get();
    context.CopyResource(staging_.Get(), static_cast<Texture&>(target).texture.Get());
    D3D11_MAPPED_SUBRESOURCE mapped{};
    const HRESULT result = context.Map(staging_.Get(), 0, D3D11_MAP_READ, 0, &mapped);
    if (FAILED(result)) {
      if (is_removal(result) || !core_->check_lost().ok()) {
        core_->mark_lost(result);
        return core_->check_lost();
      }
      return Error{log::format("leitura do quadro falhou ({})", hresult_text(result))};
    }
    // The mapped rows may be padded, and so may the caller's.
    const auto* rows = static_cast<const std::uint8_t*>(mapped.pData);
    for (std::size_t y = 0; y < height; ++y) {
      std::memcpy(out.bytes.data() + y * out.row_bytes, rows + y * mapped.RowPitch, row_bytes);
    }
    context.Unmap(staging_.Get(), 0);
    return Done{};
  }

private:
  std::shared_ptr<DeviceCore> core_;
  ComPtr<ID3D11Texture2D> staging_;
};

}  // namespace

std::unique_ptr<FrameReader> create_frame_reader() { return std::make_unique<D3d11FrameReader>(); }

std::shared_ptr<OffscreenSurface> create_offscreen_surface() {
  return std::make_shared<OffscreenSurface>(create_frame_reader(), gpu::TextureFormat::bgra8_unorm);
}

}  // namespace nivora::render::d3d11
