/*
 * Implements the Direct3D 11 device and queue behind the gpu interface. Each Device create method
 * turns a gpu descriptor into D3D11 objects on the shared DeviceCore and wraps them in the types
 * of d3d11_objects.h, or returns an Error naming the failed call. Queue writes go straight to the
 * immediate context through UpdateSubresource. Device and Queue share one GpuTimer:
 * create_command_encoder starts it and submit stops it. Device loss lives in DeviceCore::health.
 */
#include <algorithm>
#include <cstring>

#include "d3d11/d3d11_objects.h"
#include "nivora/log.h"

namespace nivora::render::d3d11 {
namespace {

// The translated HLSL names its inputs TEXCOORD<location>.
constexpr const char* VERTEX_SEMANTIC = "TEXCOORD";

// Every creation failure below goes through here, so each error reads as the call name plus the
// HRESULT text.
Error failed(const char* what, HRESULT result) {
  return Error{log::format("{} falhou ({})", what, hresult_text(result))};
}

DXGI_FORMAT vertex_format(gpu::VertexFormat format) {
  switch (format) {
    case gpu::VertexFormat::float32: return DXGI_FORMAT_R32_FLOAT;
    case gpu::VertexFormat::float32x2: return DXGI_FORMAT_R32G32_FLOAT;
    case gpu::VertexFormat::float32x4: return DXGI_FORMAT_R32G32B32A32_FLOAT;
    case gpu::VertexFormat::uint32: return DXGI_FORMAT_R32_UINT;
  }
  return DXGI_FORMAT_UNKNOWN;
}

// Premultiplied-alpha "over" for colour and alpha alike, all channels written.
D3D11_BLEND_DESC premultiplied_over() {
  // Example: source (0.5, 0, 0, 0.5) over destination (0, 0, 1, 1) gives red 0.5, blue 1 × (1 −
  // 0.5) = 0.5 and alpha 0.5 + 0.5 = 1.
  D3D11_BLEND_DESC desc{};
  auto& target = desc.RenderTarget[0];
  target.BlendEnable = TRUE;
  target.SrcBlend = D3D11_BLEND_ONE;
  target.DestBlend = D3D11_BLEND_INV_SRC_ALPHA;
  target.BlendOp = D3D11_BLEND_OP_ADD;
  target.SrcBlendAlpha = D3D11_BLEND_ONE;
  target.DestBlendAlpha = D3D11_BLEND_INV_SRC_ALPHA;
  target.BlendOpAlpha = D3D11_BLEND_OP_ADD;
  target.RenderTargetWriteMask = D3D11_COLOR_WRITE_ENABLE_ALL;
  return desc;
}

// Both windings are drawn, so vertex order never drops a triangle; FrontCounterClockwise then only
// decides which side SV_IsFrontFace calls front.
D3D11_RASTERIZER_DESC no_culling() {
  D3D11_RASTERIZER_DESC desc{};
  desc.FillMode = D3D11_FILL_SOLID;
  desc.CullMode = D3D11_CULL_NONE;
  desc.FrontCounterClockwise = TRUE;
  desc.DepthClipEnable = TRUE;
  return desc;
}

// Sizes the zero fill of sampled textures: 1 for r8, 8 for the 16-bit four-channel formats, 4 for
// the rest (8-bit four-channel and rgb10a2).
std::uint32_t texel_size(gpu::TextureFormat format) {
  switch (format) {
    case gpu::TextureFormat::r8_unorm: return 1;
    case gpu::TextureFormat::rgba16_float: return 8;
    case gpu::TextureFormat::rgba16_unorm: return 8;
    default: return 4;
  }
}

}  // namespace

// Once health holds a failure, the runtime is no longer asked, so the first recorded reason stays
// and later calls cost nothing.
const Status& DeviceCore::check_lost() {
  if (health.ok()) {
    const HRESULT reason = device->GetDeviceRemovedReason();
    if (reason != S_OK) mark_lost(reason);
  }
  return health;
}

void DeviceCore::mark_lost(HRESULT reason) {
  if (!health.ok()) return;
  health = fail(log::format("dispositivo Direct3D 11 perdido ({})", hresult_text(reason)),
                ErrorCode::device_lost);
}

DXGI_FORMAT dxgi_format(gpu::TextureFormat format) {
  switch (format) {
    case gpu::TextureFormat::rgba8_unorm: return DXGI_FORMAT_R8G8B8A8_UNORM;
    case gpu::TextureFormat::rgba8_unorm_srgb: return DXGI_FORMAT_R8G8B8A8_UNORM_SRGB;
    case gpu::TextureFormat::bgra8_unorm: return DXGI_FORMAT_B8G8R8A8_UNORM;
    case gpu::TextureFormat::bgra8_unorm_srgb: return DXGI_FORMAT_B8G8R8A8_UNORM_SRGB;
    case gpu::TextureFormat::rgb10a2_unorm: return DXGI_FORMAT_R10G10B10A2_UNORM;
    case gpu::TextureFormat::rgba16_float: return DXGI_FORMAT_R16G16B16A16_FLOAT;
    case gpu::TextureFormat::r8_unorm: return DXGI_FORMAT_R8_UNORM;
    case gpu::TextureFormat::rgba16_unorm: return DXGI_FORMAT_R16G16B16A16_UNORM;
  }
  return DXGI_FORMAT_UNKNOWN;
}

Result<std::shared_ptr<TextureView>> Texture::default_view(ID3D11Device& device) {
  if (view_) return view_;
  auto view = std::make_shared<TextureView>();
  view->texture = texture;
  view->width_ = width_;
  view->height_ = height_;
  D3D11_TEXTURE2D_DESC desc{};
  texture->GetDesc(&desc);
  // Views are made only for the bind flags the texture has, so a sampled-only texture gets no
  // target_view and a render-only one gets no shader_view.
  if ((desc.BindFlags & D3D11_BIND_SHADER_RESOURCE) != 0) {
    const HRESULT result =
        device.CreateShaderResourceView(texture.Get(), nullptr, view->shader_view.GetAddressOf());
    // On failure view_ stays empty, so the next call builds the view again from scratch.
    if (FAILED(result)) return failed("CreateShaderResourceView", result);
  }
  if ((desc.BindFlags & D3D11_BIND_RENDER_TARGET) != 0) {
    const HRESULT result =
        device.CreateRenderTargetView(texture.Get(), nullptr, view->target_view.GetAddressOf());
    if (FAILED(result)) return failed("CreateRenderTargetView", result);
  }
  view_ = std::move(view);
  return view_;
}

gpu::Created<gpu::Buffer> Device::create_buffer(const gpu::BufferDesc& desc) {
  const bool constant = (desc.usage & gpu::usage::UNIFORM) != 0;
  // Direct3D 11 constant buffers must be sized in multiples of 16 bytes: 64 passes, 20 is refused;
  // a zero-sized uniform passes here and is refused next.
  if (constant && desc.size % 16 != 0) {
    return Error{log::format("bloco uniforme de {} bytes não é múltiplo de 16", desc.size)};
  }
  // ByteWidth is a UINT, so larger sizes would be cut by the cast below.
  if (desc.size == 0 || desc.size > UINT_MAX) {
    return Error{log::format("tamanho de buffer inválido: {}", desc.size)};
  }
  D3D11_BUFFER_DESC d{};
  d.ByteWidth = static_cast<UINT>(desc.size);
  d.Usage = D3D11_USAGE_DEFAULT;
  // A uniform buffer gets the constant-buffer flag and VERTEX usage adds the vertex-buffer flag;
  // no other usage bit adds a binding.
  d.BindFlags = constant ? D3D11_BIND_CONSTANT_BUFFER : 0;
  if ((desc.usage & gpu::usage::VERTEX) != 0) d.BindFlags |= D3D11_BIND_VERTEX_BUFFER;
  ComPtr<ID3D11Buffer> buffer;
  const HRESULT result = core_->device->CreateBuffer(&d, nullptr, buffer.GetAddressOf());
  if (FAILED(result)) return failed("CreateBuffer", result);
  return std::make_shared<Buffer>(std::move(buffer), desc.size, constant);
}

gpu::Created<gpu::Texture> Device::create_texture(const gpu::TextureDesc& desc) {
  D3D11_TEXTURE2D_DESC d{};
  d.Width = desc.width;
  d.Height = desc.height;
  d.MipLevels = desc.mip_levels;
  d.ArraySize = 1;
  d.Format = dxgi_format(desc.format);
  d.SampleDesc.Count = desc.samples;
  d.Usage = D3D11_USAGE_DEFAULT;
  if ((desc.usage & gpu::usage::TEXTURE_BINDING) != 0) d.BindFlags |= D3D11_BIND_SHADER_RESOURCE;
  if ((desc.usage & gpu::usage::RENDER_ATTACHMENT) != 0) d.BindFlags |= D3D11_BIND_RENDER_TARGET;
  // Sampled textures start as zero, as the interface promises; render targets
  // are cleared by every pass anyway.
  std::vector<std::byte> zeros;
  D3D11_SUBRESOURCE_DATA initial{};
  const bool sampled = (desc.usage & gpu::usage::TEXTURE_BINDING) != 0;
  if (sampled) {
    // Row pitch of the tightly packed zeros: 256 rgba8 texels give 1024 bytes, and 256 rows a 256
    // KiB buffer.
    const std::uint32_t row = desc.width * texel_size(desc.format);
    zeros.resize(std::size_t{row} * desc.height);
    initial.pSysMem = zeros.data();
    initial.SysMemPitch = row;
  }
  ComPtr<ID3D11Texture2D> texture;
  // One D3D11_SUBRESOURCE_DATA describes one mip level, so the zeros are passed only for
  // single-level textures; the others are created without initial data.
  const HRESULT result = core_->device->CreateTexture2D(&d, sampled && desc.mip_levels == 1 ? &initial : nullptr,
                                                        texture.GetAddressOf());
  if (FAILED(result)) {
    return Error{log::format("CreateTexture2D {}×{} falhou ({})", desc.width, desc.height,
                             hresult_text(result))};
  }
  return std::make_shared<Texture>(std::move(texture), desc.width, desc.height, desc.format);
}

gpu::Created<gpu::TextureView> Device::create_view(const std::shared_ptr<gpu::Texture>& texture) {
  // The cast assumes the texture came from this backend; each call returns the texture's one
  // cached view, not a new one.
  auto view = static_cast<Texture&>(*texture).default_view(*core_->device.Get());
  if (!view.ok()) return Error{view.error()};
  return view.value();
}

gpu::Created<gpu::Sampler> Device::create_sampler(const gpu::SamplerDesc& desc) {
  D3D11_SAMPLER_DESC d{};
  const bool linear_min = desc.min_filter == gpu::FilterMode::linear;
  const bool linear_mag = desc.mag_filter == gpu::FilterMode::linear;
  const bool linear_mip = desc.mipmap_filter == gpu::FilterMode::linear;
  // D3D11_FILTER packs min, mag and mip as bits 4, 2 and 0 (set = linear).
  d.Filter = static_cast<D3D11_FILTER>((linear_min ? 0x10 : 0) | (linear_mag ? 0x4 : 0) |
                                       (linear_mip ? 0x1 : 0));
  const D3D11_TEXTURE_ADDRESS_MODE address =
      desc.clamp_to_edge ? D3D11_TEXTURE_ADDRESS_CLAMP : D3D11_TEXTURE_ADDRESS_WRAP;
  d.AddressU = address;
  d.AddressV = address;
  d.AddressW = address;
  d.MaxAnisotropy = desc.max_anisotropy;
  d.ComparisonFunc = D3D11_COMPARISON_NEVER;
  d.MinLOD = desc.lod_min;
  d.MaxLOD = desc.lod_max;
  auto sampler = std::make_shared<Sampler>();
  const HRESULT result = core_->device->CreateSamplerState(&d, sampler->state.GetAddressOf());
  if (FAILED(result)) return failed("CreateSamplerState", result);
  return sampler;
}

// Layouts carry nothing here: the description is ignored, and binding is decided by the fixed
// fields of BindGroup.
gpu::Created<gpu::BindGroupLayout> Device::create_bind_group_layout(const gpu::BindGroupLayoutDesc&) {
  return std::make_shared<BindGroupLayout>();
}

gpu::Created<gpu::BindGroup> Device::create_bind_group(const gpu::BindGroupDesc& desc) {
  // check_complete runs before the casts, which assume each resource was made by this backend's
  // Device.
  if (auto complete = gpu::check_complete(desc); !complete.ok()) return complete.failure();
  auto group = std::make_shared<BindGroup>();
  group->uniforms = std::static_pointer_cast<Buffer>(desc.uniform_buffer);
  group->texture = std::static_pointer_cast<TextureView>(desc.texture);
  group->sampler = std::static_pointer_cast<Sampler>(desc.sampler);
  group->terms = std::static_pointer_cast<TextureView>(desc.terms);
  return group;
}

gpu::Created<gpu::PipelineLayout> Device::create_pipeline_layout(const gpu::PipelineLayoutDesc&) {
  return std::make_shared<PipelineLayout>();
}

gpu::Created<gpu::ShaderModule> Device::create_shader_module(const gpu::ShaderModuleDesc& desc) {
  // The first HLSL 5.0 entry is used; sources in other languages are skipped.
  const auto source = std::find_if(desc.sources.begin(), desc.sources.end(), [](const auto& s) {
    return s.language == gpu::ShaderLanguage::hlsl50;
  });
  if (source == desc.sources.end()) return Error{"programa sem texto HLSL 5.0"};
  if (!core_->compiler) return Error{"sem compilador de shaders"};
  // Both stages compile before any D3D object is made, so a compile error in either leaves the
  // device untouched.
  auto vertex = core_->compiler->compile(source->vertex, ShaderStage::vertex);
  if (!vertex.ok()) return Error{vertex.error()};
  auto pixel = core_->compiler->compile(source->fragment, ShaderStage::pixel);
  if (!pixel.ok()) return Error{pixel.error()};

  auto module = std::make_shared<ShaderModule>();
  // The vertex bytecode stays with the module because CreateInputLayout checks the layout against
  // the shader's input signature.
  module->vertex_code = vertex.value();
  HRESULT result = core_->device->CreateVertexShader(
      vertex.value()->GetBufferPointer(), vertex.value()->GetBufferSize(), nullptr,
      module->vertex.GetAddressOf());
  if (FAILED(result)) return failed("CreateVertexShader", result);
  result = core_->device->CreatePixelShader(pixel.value()->GetBufferPointer(),
                                            pixel.value()->GetBufferSize(), nullptr,
                                            module->pixel.GetAddressOf());
  if (FAILED(result)) return failed("CreatePixelShader", result);
  return module;
}

gpu::Created<gpu::RenderPipeline> Device::create_render_pipeline(const gpu::RenderPipelineDesc& desc) {
  if (!desc.module) return Error{"pipeline sem módulo de shader"};
  const auto& module = static_cast<const ShaderModule&>(*desc.module);
  auto pipeline = std::make_shared<RenderPipeline>();
  pipeline->vertex = module.vertex;
  pipeline->pixel = module.pixel;
  pipeline->topology = desc.topology == gpu::Topology::triangle_strip
                           ? D3D11_PRIMITIVE_TOPOLOGY_TRIANGLESTRIP
                           : D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST;

  std::vector<D3D11_INPUT_ELEMENT_DESC> elements;
  // A stride is pushed for every slot, even one with no attributes, so strides[i] belongs to slot
  // i.
  for (std::size_t slot = 0; slot < desc.vertex_buffers.size(); ++slot) {
    const auto& layout = desc.vertex_buffers[slot];
    pipeline->strides.push_back(layout.stride);
    for (const auto& attribute : layout.attributes) {
      D3D11_INPUT_ELEMENT_DESC e{};
      e.SemanticName = VERTEX_SEMANTIC;
      // The attribute location becomes the semantic index, e.g. location 2 binds the HLSL input
      // TEXCOORD2.
      e.SemanticIndex = attribute.location;
      e.Format = vertex_format(attribute.format);
      e.InputSlot = static_cast<UINT>(slot);
      e.AlignedByteOffset = attribute.offset;
      // Step rate 1 per instance: each buffer element feeds one instance rather than one vertex,
      // and instance n reads element n.
      e.InputSlotClass = D3D11_INPUT_PER_INSTANCE_DATA;
      e.InstanceDataStepRate = 1;
      elements.push_back(e);
    }
  }
  HRESULT result = S_OK;
  if (!elements.empty()) {
    result = core_->device->CreateInputLayout(elements.data(), static_cast<UINT>(elements.size()),
                                              module.vertex_code->GetBufferPointer(),
                                              module.vertex_code->GetBufferSize(),
                                              pipeline->input_layout.GetAddressOf());
    if (FAILED(result)) return failed("CreateInputLayout", result);
  }
  const D3D11_BLEND_DESC blend = premultiplied_over();
  result = core_->device->CreateBlendState(&blend, pipeline->blend.GetAddressOf());
  if (FAILED(result)) return failed("CreateBlendState", result);
  const D3D11_RASTERIZER_DESC raster = no_culling();
  result = core_->device->CreateRasterizerState(&raster, pipeline->raster.GetAddressOf());
  if (FAILED(result)) return failed("CreateRasterizerState", result);
  return pipeline;
}

std::shared_ptr<gpu::CommandEncoder> Device::create_command_encoder(std::string_view) {
  // Commands go to the immediate context as they are recorded: the GPU time runs
  // from here to the submit.
  timer_->begin();
  // The encoder is reused only when the device holds the sole reference; if the caller still keeps
  // the previous one, a new one is made.
  if (!encoder_ || encoder_.use_count() > 1) encoder_ = std::make_shared<CommandEncoder>(core_);
  return encoder_;
}

// Queries the runtime on each call, so a removal is seen even before a Present or Map fails.
Status Device::health() const { return core_->check_lost(); }

void Queue::write_buffer(gpu::Buffer& buffer, std::uint64_t offset, std::span<const std::byte> bytes) {
  auto& target = static_cast<Buffer&>(buffer);
  // Written as a subtraction so offset + size cannot overflow: in a 64-byte buffer offset 48 takes
  // 16 bytes but not 17, and offset 65 is refused first.
  if (offset > target.size() || bytes.size() > target.size() - offset) {
    log::error(D3D11_LOG_TARGET, "escrita fora do buffer ({} bytes em {} de {})", bytes.size(),
               offset, target.size());
    return;
  }
  // Constant buffers take the bytes into the shadow copy, then upload it whole with a null box,
  // since they are updated only in one piece.
  if (target.constant) {
    std::memcpy(target.shadow.data() + offset, bytes.data(), bytes.size());
    core_->context->UpdateSubresource(target.buffer.Get(), 0, nullptr, target.shadow.data(), 0, 0);
    return;
  }
  // Other buffers update just the byte range, e.g. offset 16 with 32 bytes gives the box from 16
  // to 48.
  const D3D11_BOX box{static_cast<UINT>(offset), 0, 0, static_cast<UINT>(offset + bytes.size()), 1, 1};
  core_->context->UpdateSubresource(target.buffer.Get(), 0, &box, bytes.data(), 0, 0);
}

void Queue::write_texture(gpu::Texture& texture, std::span<const std::byte> bytes,
                          std::uint32_t bytes_per_row, std::uint32_t rows_per_image,
                          std::uint32_t width, std::uint32_t height) {
  auto& target = static_cast<Texture&>(texture);
  // The product is taken in 64 bits, so a large pitch times height cannot wrap past a short span.
  if (width > target.width() || height > target.height() ||
      std::uint64_t{bytes_per_row} * height > bytes.size()) {
    log::error(D3D11_LOG_TARGET, "escrita de textura inválida ({}×{} em {}×{})", width, height,
               target.width(), target.height());
    return;
  }
  const D3D11_BOX box{0, 0, 0, width, height, 1};
  core_->context->UpdateSubresource(target.texture.Get(), 0, &box, bytes.data(), bytes_per_row,
                                    bytes_per_row * rows_per_image);
}

void Queue::submit(const std::shared_ptr<gpu::CommandBuffer>&) {
  // The commands already went to the immediate context; Present or a read-back
  // flushes them. A lost device drops them, which Device::lost reports.
  timer_->end();
}

std::optional<std::chrono::nanoseconds> Queue::take_gpu_time() { return timer_->take_finished(); }

}  // namespace nivora::render::d3d11
