// A GPU backend that draws nothing and records every call, so the frame
// encoding can be checked without a GPU (like sokol's dummy backend).
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "nivora/render/gpu.h"

namespace nivora::render::recording {

// Calls in order, one line each, e.g. "create_texture grid 80x45" or "draw 4 300 0 0".
struct Journal {
  std::vector<std::string> calls;
  bool recording = true;  // off: calls still take effect (buffer contents) but leave no line

  bool contains(const std::string& call) const;
  // Index of the first call starting with `prefix` at or after `from`; -1 if none.
  long find(const std::string& prefix, std::size_t from = 0) const;
  std::size_t count(const std::string& prefix) const;
};

class Buffer final : public gpu::Buffer {
public:
  Buffer(std::string name, std::uint64_t size) : label(std::move(name)), bytes(size) {}
  std::uint64_t size() const override { return bytes.size(); }
  std::string label;
  std::vector<std::byte> bytes;
};

class Texture final : public gpu::Texture {
public:
  Texture(std::string name, std::uint32_t width, std::uint32_t height)
      : label(std::move(name)), w(width), h(height) {}
  std::uint32_t width() const override { return w; }
  std::uint32_t height() const override { return h; }
  std::string label;
  std::uint32_t w;
  std::uint32_t h;
  std::vector<std::byte> bytes;  // last upload
};

class CommandEncoder;
class RenderPass;
class CommandBuffer;

// Scripted failures: a test sets them to see how the renderer copes.
class Device final : public gpu::Device {
public:
  explicit Device(std::shared_ptr<Journal> journal);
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

  // Pipelines with this vertex entry fail to compile ("vs_full": every pass).
  std::string refuse_pipeline_entry;
  // Pipelines with this label fail to compile ("nivora terms pipeline": every terms program).
  std::string refuse_pipeline_label;
  // Buffers larger than this fail, and textures wider or taller than this.
  std::uint64_t max_buffer_size = std::numeric_limits<std::uint64_t>::max();
  std::uint32_t max_texture_dimension = std::numeric_limits<std::uint32_t>::max();
  // Not empty: the device is lost, for this reason.
  std::string lost_reason;

private:
  std::shared_ptr<Journal> journal_;
  std::shared_ptr<CommandEncoder> encoder_;  // handed out again once released
};

class Queue final : public gpu::Queue {
public:
  explicit Queue(std::shared_ptr<Journal> journal) : journal_(std::move(journal)) {}
  void write_buffer(gpu::Buffer& buffer, std::uint64_t offset,
                    std::span<const std::byte> bytes) override;
  void write_texture(gpu::Texture& texture, std::span<const std::byte> bytes,
                     std::uint32_t bytes_per_row, std::uint32_t rows_per_image,
                     std::uint32_t width, std::uint32_t height) override;
  void submit(const std::shared_ptr<gpu::CommandBuffer>& commands) override;

private:
  std::shared_ptr<Journal> journal_;
};

class Adapter final : public gpu::Adapter {
public:
  explicit Adapter(std::shared_ptr<Journal> journal) : journal_(std::move(journal)) {}
  std::string info() const override { return "recording adapter"; }
  gpu::Limits limits() const override;
  Result<gpu::DeviceAndQueue> request_device(const gpu::DeviceDesc& desc) override;
  std::string refuse_device;  // non-empty: the device request fails with this text

private:
  std::shared_ptr<Journal> journal_;
};

class Instance final : public gpu::Instance {
public:
  explicit Instance(std::shared_ptr<Journal> journal) : journal_(std::move(journal)) {}
  Result<std::shared_ptr<gpu::Adapter>> request_adapter(const gpu::AdapterOptions& options) override;
  Result<std::shared_ptr<gpu::Surface>> create_surface(const gpu::SurfaceSource& source) override;
  std::string refuse_adapter;  // non-empty: no adapter, with this text
  std::string refuse_surface;  // non-empty: surface creation fails with this text
  std::string refuse_device;   // passed on to the adapters it hands out

private:
  std::shared_ptr<Journal> journal_;
};

// A surface with scripted capabilities and acquire results; textures have the configured size.
class Surface final : public gpu::Surface {
public:
  explicit Surface(std::shared_ptr<Journal> journal) : journal_(std::move(journal)) {}
  gpu::SurfaceCapabilities capabilities(const gpu::Adapter& adapter) const override;
  Status configure(gpu::Device& device, const gpu::SurfaceConfig& config) override;
  gpu::SurfaceTexture acquire() override;
  gpu::PresentStatus present() override;

  gpu::SurfaceCapabilities offered{{gpu::TextureFormat::bgra8_unorm},
                                   {gpu::AlphaMode::premultiplied}};
  std::deque<gpu::AcquireStatus> next_statuses;          // consumed by acquire(); empty: success
  std::deque<gpu::PresentStatus> next_present_statuses;  // consumed by present(); empty: success
  gpu::SurfaceConfig config;
  gpu::Device* configured_device = nullptr;

private:
  std::shared_ptr<Journal> journal_;
  std::shared_ptr<Texture> texture_;  // the one texture of the configured size
};

}  // namespace nivora::render::recording
