// The Direct3D 11 objects behind the gpu interface. Commands go straight to the
// immediate context as they are recorded, so encoders and passes only frame them.
#pragma once

#include <d3d11.h>

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "d3d11/com.h"
#include "d3d11/gpu_timer.h"
#include "d3d11/shader_compiler.h"
#include "nivora/render/gpu.h"

namespace nivora::render::d3d11 {

// What every object of one device shares.
struct DeviceCore {
  ComPtr<ID3D11Device> device;
  ComPtr<ID3D11DeviceContext> context;
  std::shared_ptr<ShaderCompiler> compiler;
  D3D_DRIVER_TYPE driver_type = D3D_DRIVER_TYPE_HARDWARE;
  // Fails (ErrorCode::device_lost, with the reason) once the device stopped working.
  Status health = Done{};

  // Asks the runtime whether the device was removed or reset; remembers the
  // first reason. Cheap enough for every frame.
  const Status& check_lost();
  // Records a removal the caller learnt from a failed call (Present, Map).
  void mark_lost(HRESULT reason);
};

DXGI_FORMAT dxgi_format(gpu::TextureFormat format);

class Buffer final : public gpu::Buffer {
public:
  Buffer(ComPtr<ID3D11Buffer> d3d_buffer, std::uint64_t size, bool constant_buffer)
      : buffer(std::move(d3d_buffer)), constant(constant_buffer), size_(size) {
    if (constant) shadow.resize(static_cast<std::size_t>(size));
  }
  std::uint64_t size() const override { return size_; }

  ComPtr<ID3D11Buffer> buffer;
  // Direct3D 11.0 updates constant buffers only whole: partial writes land in
  // this copy, which is then uploaded in one piece.
  bool constant;
  std::vector<std::byte> shadow;

private:
  std::uint64_t size_;
};

class TextureView final : public gpu::TextureView {
public:
  std::uint32_t width() const override { return width_; }
  std::uint32_t height() const override { return height_; }
  ComPtr<ID3D11ShaderResourceView> shader_view;  // set for sampled textures
  ComPtr<ID3D11RenderTargetView> target_view;    // set for render targets
  ComPtr<ID3D11Texture2D> texture;

private:
  friend class Texture;
  std::uint32_t width_ = 0;
  std::uint32_t height_ = 0;
};

class Texture final : public gpu::Texture {
public:
  Texture(ComPtr<ID3D11Texture2D> d3d_texture, std::uint32_t width, std::uint32_t height,
          gpu::TextureFormat texture_format)
      : texture(std::move(d3d_texture)), format(texture_format), width_(width), height_(height) {}
  std::uint32_t width() const override { return width_; }
  std::uint32_t height() const override { return height_; }
  // The one default view, created on first use and handed out again, so a
  // frame's view of the surface texture costs nothing.
  Result<std::shared_ptr<TextureView>> default_view(ID3D11Device& device);

  ComPtr<ID3D11Texture2D> texture;
  gpu::TextureFormat format;

private:
  std::uint32_t width_;
  std::uint32_t height_;
  std::shared_ptr<TextureView> view_;
};

class Sampler final : public gpu::Sampler {
public:
  ComPtr<ID3D11SamplerState> state;
};

class BindGroupLayout final : public gpu::BindGroupLayout {};
class PipelineLayout final : public gpu::PipelineLayout {};
class CommandBuffer final : public gpu::CommandBuffer {};

class BindGroup final : public gpu::BindGroup {
public:
  std::shared_ptr<Buffer> uniforms;
  std::shared_ptr<TextureView> texture;
  std::shared_ptr<Sampler> sampler;
  std::shared_ptr<TextureView> terms;
};

class ShaderModule final : public gpu::ShaderModule {
public:
  ComPtr<ID3DBlob> vertex_code;  // kept for the input layout of each pipeline
  ComPtr<ID3D11VertexShader> vertex;
  ComPtr<ID3D11PixelShader> pixel;
};

class RenderPipeline final : public gpu::RenderPipeline {
public:
  ComPtr<ID3D11VertexShader> vertex;
  ComPtr<ID3D11PixelShader> pixel;
  ComPtr<ID3D11InputLayout> input_layout;  // none for pipelines without vertex buffers
  ComPtr<ID3D11BlendState> blend;
  ComPtr<ID3D11RasterizerState> raster;
  D3D11_PRIMITIVE_TOPOLOGY topology = D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST;
  std::vector<UINT> strides;  // per vertex-buffer slot
};

class RenderPass final : public gpu::RenderPass {
public:
  explicit RenderPass(std::shared_ptr<DeviceCore> core) : core_(std::move(core)) {}
  void begin(const gpu::RenderPassDesc& desc);
  void set_viewport(float x, float y, float width, float height, float min_depth,
                    float max_depth) override;
  void set_bind_group(std::uint32_t index, const std::shared_ptr<gpu::BindGroup>& group) override;
  void set_pipeline(const std::shared_ptr<gpu::RenderPipeline>& pipeline) override;
  void set_vertex_buffer(std::uint32_t slot, const std::shared_ptr<gpu::Buffer>& buffer,
                         std::uint64_t offset, std::uint64_t size) override;
  void draw(std::uint32_t vertex_count, std::uint32_t instance_count, std::uint32_t first_vertex,
            std::uint32_t first_instance) override;
  void end() override;

private:
  std::shared_ptr<DeviceCore> core_;
  bool has_target_ = false;
  RenderPipeline* pipeline_ = nullptr;
  // The stride comes from the pipeline, which may be set after the buffer.
  ID3D11Buffer* vertex_buffer_ = nullptr;
  UINT vertex_offset_ = 0;
};

// Hands out the same pass and command buffer again once the caller has dropped
// the previous ones, so steady frames allocate nothing.
class CommandEncoder final : public gpu::CommandEncoder {
public:
  explicit CommandEncoder(std::shared_ptr<DeviceCore> core) : core_(std::move(core)) {}
  std::shared_ptr<gpu::RenderPass> begin_render_pass(const gpu::RenderPassDesc& desc) override;
  std::shared_ptr<gpu::CommandBuffer> finish() override;

private:
  std::shared_ptr<DeviceCore> core_;
  std::shared_ptr<RenderPass> pass_;
  std::shared_ptr<CommandBuffer> commands_ = std::make_shared<CommandBuffer>();
};

class Device final : public gpu::Device {
public:
  Device(std::shared_ptr<DeviceCore> core, std::shared_ptr<GpuTimer> timer)
      : core_(std::move(core)), timer_(std::move(timer)) {}
  gpu::Created<gpu::Buffer> create_buffer(const gpu::BufferDesc& desc) override;
  gpu::Created<gpu::Texture> create_texture(const gpu::TextureDesc& desc) override;
  gpu::Created<gpu::TextureView> create_view(const std::shared_ptr<gpu::Texture>& texture) override;
  gpu::Created<gpu::Sampler> create_sampler(const gpu::SamplerDesc& desc) override;
  gpu::Created<gpu::BindGroupLayout> create_bind_group_layout(
      const gpu::BindGroupLayoutDesc& desc) override;
  gpu::Created<gpu::BindGroup> create_bind_group(const gpu::BindGroupDesc& desc) override;
  gpu::Created<gpu::PipelineLayout> create_pipeline_layout(
      const gpu::PipelineLayoutDesc& desc) override;
  gpu::Created<gpu::ShaderModule> create_shader_module(const gpu::ShaderModuleDesc& desc) override;
  gpu::Created<gpu::RenderPipeline> create_render_pipeline(
      const gpu::RenderPipelineDesc& desc) override;
  std::shared_ptr<gpu::CommandEncoder> create_command_encoder(std::string_view label) override;
  Status health() const override;

  const std::shared_ptr<DeviceCore>& core() const { return core_; }

private:
  std::shared_ptr<DeviceCore> core_;
  std::shared_ptr<GpuTimer> timer_;  // times from the encoder to the submit
  std::shared_ptr<CommandEncoder> encoder_;
};

class Queue final : public gpu::Queue {
public:
  Queue(std::shared_ptr<DeviceCore> core, std::shared_ptr<GpuTimer> timer)
      : core_(std::move(core)), timer_(std::move(timer)) {}
  void write_buffer(gpu::Buffer& buffer, std::uint64_t offset,
                    std::span<const std::byte> bytes) override;
  void write_texture(gpu::Texture& texture, std::span<const std::byte> bytes,
                     std::uint32_t bytes_per_row, std::uint32_t rows_per_image,
                     std::uint32_t width, std::uint32_t height) override;
  void submit(const std::shared_ptr<gpu::CommandBuffer>& commands) override;
  std::optional<std::chrono::nanoseconds> take_gpu_time() override;

private:
  std::shared_ptr<DeviceCore> core_;
  std::shared_ptr<GpuTimer> timer_;
};

}  // namespace nivora::render::d3d11
