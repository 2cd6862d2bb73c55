/*
 * Implements a gpu backend that only records what it is asked to do. The instance, adapter,
 * device, queue, surface, encoder and pass each append one formatted line per call to a shared
 * Journal, and contains, find and count query those lines. Objects keep only what later lines or
 * checks need: labels, sizes, written bytes, a pipeline's vertex entry and a bind group's views.
 * Failures are injected through fields: size limits, refuse_* messages, lost_reason and queued
 * acquire and present statuses. Encoders, passes and command buffers are handed out again once
 * nobody else holds them.
 */
#include "nivora/render/recording.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "nivora/log.h"

namespace nivora::render::recording {
namespace {

// Keeps its texture alive so that journal lines can report the size later.
class TextureView final : public gpu::TextureView {
public:
  explicit TextureView(std::shared_ptr<gpu::Texture> texture) : texture_(std::move(texture)) {}
  std::uint32_t width() const override { return texture_->width(); }
  std::uint32_t height() const override { return texture_->height(); }

private:
  std::shared_ptr<gpu::Texture> texture_;
};

class Sampler final : public gpu::Sampler {};
class BindGroupLayout final : public gpu::BindGroupLayout {};
class PipelineLayout final : public gpu::PipelineLayout {};
class ShaderModule final : public gpu::ShaderModule {};
// The journal names a pipeline by its vertex entry in set_pipeline lines.
class RenderPipeline final : public gpu::RenderPipeline {
public:
  explicit RenderPipeline(std::string entry) : vertex_entry(std::move(entry)) {}
  std::string vertex_entry;
};
// Holds both views so that set_bind_group can report the grid and terms sizes.
class BindGroup final : public gpu::BindGroup {
public:
  BindGroup(std::shared_ptr<gpu::TextureView> grid, std::shared_ptr<gpu::TextureView> terms_view)
      : texture(std::move(grid)), terms(std::move(terms_view)) {}
  std::shared_ptr<gpu::TextureView> texture;
  std::shared_ptr<gpu::TextureView> terms;
};
}  // namespace

class CommandBuffer final : public gpu::CommandBuffer {};

namespace {

// Calls made while `recording` is false leave no line, but their effects (allocations, buffer and
// texture writes) still happen.
template <typename... Args>
void record(Journal& journal, std::string_view pattern, const Args&... args) {
  if (journal.recording) journal.calls.push_back(log::format(pattern, args...));
}

// Every buffer passed to this backend has to come from Device::create_buffer, since the cast
// assumes the recording Buffer type.
std::string label_of(const gpu::Buffer& buffer) {
  return static_cast<const Buffer&>(buffer).label;
}

}  // namespace

class RenderPass final : public gpu::RenderPass {
public:
  explicit RenderPass(std::shared_ptr<Journal> journal) : journal_(std::move(journal)) {}
  void set_viewport(float x, float y, float width, float height, float min_depth,
                    float max_depth) override {
    record(*journal_, "set_viewport {} {} {} {} {} {}", x, y, width, height,
                                          min_depth, max_depth);
  }
  // `group` has to be a BindGroup made by this Device; a typical line reads "set_bind_group 0 grid
  // 1x1 terms 4x3".
  void set_bind_group(std::uint32_t index, const std::shared_ptr<gpu::BindGroup>& group) override {
    const auto& bound = static_cast<const BindGroup&>(*group);
    record(*journal_, "set_bind_group {} grid {}x{} terms {}x{}", index, bound.texture->width(),
           bound.texture->height(), bound.terms->width(), bound.terms->height());
  }
  void set_pipeline(const std::shared_ptr<gpu::RenderPipeline>& pipeline) override {
    record(*journal_, "set_pipeline {}", static_cast<const RenderPipeline&>(*pipeline).vertex_entry);
  }
  void set_vertex_buffer(std::uint32_t slot, const std::shared_ptr<gpu::Buffer>& buffer,
                         std::uint64_t offset, std::uint64_t size) override {
    record(*journal_, "set_vertex_buffer {} {} {} {}", slot, label_of(*buffer), offset, size);
  }
  void draw(std::uint32_t vertex_count, std::uint32_t instance_count, std::uint32_t first_vertex,
            std::uint32_t first_instance) override {
    record(*journal_, "draw {} {} {} {}", vertex_count, instance_count, first_vertex, first_instance);
  }
  void end() override { record(*journal_, "end_pass"); }

private:
  std::shared_ptr<Journal> journal_;
};

// A released object is handed out again, so steady frames allocate nothing.
template <typename T, typename... Args>
std::shared_ptr<T> reuse(std::shared_ptr<T>& kept, Args&&... args) {
  // A use_count above 1 means another holder still has the last object, for example a pass not yet
  // released; a fresh one then replaces `kept`, and the old one lives on with its holders.
  if (!kept || kept.use_count() > 1) kept = std::make_shared<T>(std::forward<Args>(args)...);
  return kept;
}

class CommandEncoder final : public gpu::CommandEncoder {
public:
  explicit CommandEncoder(std::shared_ptr<Journal> journal) : journal_(std::move(journal)) {}
  // Returns the same pass object each time, unless the previous pass is still held elsewhere.
  std::shared_ptr<gpu::RenderPass> begin_render_pass(const gpu::RenderPassDesc& desc) override {
    record(*journal_, "begin_render_pass {} clear {} {} {} {}", desc.label,
                                          desc.clear.r, desc.clear.g, desc.clear.b, desc.clear.a);
    return reuse(pass_, journal_);
  }
  std::shared_ptr<gpu::CommandBuffer> finish() override {
    record(*journal_, "finish");
    return reuse(commands_);
  }

private:
  std::shared_ptr<Journal> journal_;
  std::shared_ptr<RenderPass> pass_;
  std::shared_ptr<CommandBuffer> commands_;
};

// Exact match of a whole line; find and count below match by prefix.
bool Journal::contains(const std::string& call) const {
  return std::find(calls.begin(), calls.end(), call) != calls.end();
}

// Calls {"submit", "draw 3 1 0 0", "draw 6 1 0 0"} give find("draw", 2) == 2 and find("end", 0) ==
// -1.
long Journal::find(const std::string& prefix, std::size_t from) const {
  for (std::size_t i = from; i < calls.size(); ++i) {
    if (calls[i].starts_with(prefix)) return static_cast<long>(i);
  }
  return -1;
}

std::size_t Journal::count(const std::string& prefix) const {
  return static_cast<std::size_t>(std::count_if(
      calls.begin(), calls.end(), [&](const std::string& c) { return c.starts_with(prefix); }));
}

Device::Device(std::shared_ptr<Journal> journal) : journal_(std::move(journal)) {}

// The call is journaled before the size check, so a refused buffer still shows its line; a size
// equal to max_buffer_size is accepted.
gpu::Created<gpu::Buffer> Device::create_buffer(const gpu::BufferDesc& desc) {
  record(*journal_, "create_buffer {} {}", desc.label, desc.size);
  if (desc.size > max_buffer_size) return Error{"buffer grande demais"};
  return std::make_shared<Buffer>(std::string(desc.label), desc.size);
}

// Each side is checked on its own, and a side equal to max_texture_dimension is accepted.
gpu::Created<gpu::Texture> Device::create_texture(const gpu::TextureDesc& desc) {
  record(*journal_, "create_texture {} {}x{} {}", desc.label, desc.width,
                                        desc.height, gpu::format_name(desc.format));
  if (desc.width > max_texture_dimension || desc.height > max_texture_dimension) {
    return Error{"textura grande demais"};
  }
  return std::make_shared<Texture>(std::string(desc.label), desc.width, desc.height);
}

// Unlike the other create_* calls, it journals nothing.
gpu::Created<gpu::TextureView> Device::create_view(const std::shared_ptr<gpu::Texture>& texture) {
  return std::make_shared<TextureView>(texture);
}

gpu::Created<gpu::Sampler> Device::create_sampler(const gpu::SamplerDesc& desc) {
  record(*journal_, "create_sampler {}", desc.label);
  return std::make_shared<Sampler>();
}

gpu::Created<gpu::BindGroupLayout> Device::create_bind_group_layout(
    const gpu::BindGroupLayoutDesc& desc) {
  record(*journal_, "create_bind_group_layout {}", desc.label);
  return std::make_shared<BindGroupLayout>();
}

// Only a descriptor that passes gpu::check_complete reaches the line that reads both views' sizes;
// a refused one is journaled with its label alone.
gpu::Created<gpu::BindGroup> Device::create_bind_group(const gpu::BindGroupDesc& desc) {
  if (auto complete = gpu::check_complete(desc); !complete.ok()) {
    record(*journal_, "create_bind_group {} refused", desc.label);
    return complete.failure();
  }
  record(*journal_, "create_bind_group {} grid {}x{} terms {}x{}", desc.label, desc.texture->width(),
         desc.texture->height(), desc.terms->width(), desc.terms->height());
  return std::make_shared<BindGroup>(desc.texture, desc.terms);
}

gpu::Created<gpu::PipelineLayout> Device::create_pipeline_layout(
    const gpu::PipelineLayoutDesc& desc) {
  record(*journal_, "create_pipeline_layout {}", desc.label);
  return std::make_shared<PipelineLayout>();
}

gpu::Created<gpu::ShaderModule> Device::create_shader_module(const gpu::ShaderModuleDesc& desc) {
  record(*journal_, "create_shader_module {} {} languages", desc.label, desc.sources.size());
  return std::make_shared<ShaderModule>();
}

// Two injected refusals are checked after the call is journaled, the vertex entry first and then
// the label; either one returns an error naming what was refused.
gpu::Created<gpu::RenderPipeline> Device::create_render_pipeline(
    const gpu::RenderPipelineDesc& desc) {
  record(*journal_, "create_render_pipeline {} {} {}", desc.label,
                                        desc.vertex_entry, gpu::format_name(desc.target_format));
  if (desc.vertex_entry == refuse_pipeline_entry) {
    return Error{log::format("entrada {} recusada", desc.vertex_entry)};
  }
  if (desc.label == refuse_pipeline_label) return Error{log::format("{} recusado", desc.label)};
  return std::make_shared<RenderPipeline>(std::string(desc.vertex_entry));
}

// A non-empty lost_reason marks the device as lost; surfaces configured with this device then
// report device_lost from acquire and present.
Status Device::health() const {
  if (lost_reason.empty()) return Done{};
  return fail(lost_reason, ErrorCode::device_lost);
}

// The same encoder comes back unless the previous one is still held elsewhere.
std::shared_ptr<gpu::CommandEncoder> Device::create_command_encoder(std::string_view label) {
  record(*journal_, "create_command_encoder {}", label);
  return reuse(encoder_, journal_);
}

// An out-of-range write is journaled as an error and dropped whole, not clipped: 8 bytes at offset
// 60 into a 64-byte buffer write nothing.
void Queue::write_buffer(gpu::Buffer& buffer, std::uint64_t offset,
                         std::span<const std::byte> bytes) {
  auto& target = static_cast<Buffer&>(buffer);
  record(*journal_, "write_buffer {} {} {}", target.label, offset, bytes.size());
  if (offset + bytes.size() > target.bytes.size()) {
    record(*journal_, "error: write past the end of {}", target.label);
    return;
  }
  std::memcpy(target.bytes.data() + offset, bytes.data(), bytes.size());
}

// A size mismatch is only journaled; the bytes still replace the texture's whole contents.
void Queue::write_texture(gpu::Texture& texture, std::span<const std::byte> bytes,
                          std::uint32_t bytes_per_row, std::uint32_t rows_per_image,
                          std::uint32_t width, std::uint32_t height) {
  auto& target = static_cast<Texture&>(texture);
  record(*journal_, "write_texture {} {}x{} row {} rows {} bytes {}", target.label,
                                        width, height, bytes_per_row, rows_per_image, bytes.size());
  if (width != target.w || height != target.h) {
    record(*journal_, "error: texture write does not match the texture size");
  }
  target.bytes.assign(bytes.begin(), bytes.end());
}

void Queue::submit(const std::shared_ptr<gpu::CommandBuffer>&) { record(*journal_, "submit"); }

// Only the 2D texture limit is set; every other limit keeps its default.
gpu::Limits Adapter::limits() const {
  gpu::Limits limits;
  limits.max_texture_dimension_2d = 16384;
  return limits;
}

// The device and the queue share the adapter's journal, so their calls interleave in one list.
Result<gpu::DeviceAndQueue> Adapter::request_device(const gpu::DeviceDesc& desc) {
  record(*journal_, "request_device {} max_texture_2d {}", desc.label,
                                        desc.required_limits.max_texture_dimension_2d);
  if (!refuse_device.empty()) return Error{refuse_device};
  return gpu::DeviceAndQueue{std::make_shared<Device>(journal_), std::make_shared<Queue>(journal_)};
}

// The adapter copies refuse_device, so a device refusal can be set on the instance before any
// adapter exists.
Result<std::shared_ptr<gpu::Adapter>> Instance::request_adapter(const gpu::AdapterOptions& options) {
  record(*journal_, 
      "request_adapter low_power {} fallback {} surface {}",
      options.power_preference == gpu::PowerPreference::low_power,
      options.force_fallback_adapter, options.compatible_surface != nullptr);
  if (!refuse_adapter.empty()) return Error{refuse_adapter};
  auto adapter = std::make_shared<Adapter>(journal_);
  adapter->refuse_device = refuse_device;
  return std::shared_ptr<gpu::Adapter>(adapter);
}

// Any kind other than win32 or x11 is journaled as wayland.
Result<std::shared_ptr<gpu::Surface>> Instance::create_surface(const gpu::SurfaceSource& source) {
  const char* kind = source.kind == gpu::SurfaceSource::Kind::win32 ? "win32"
                     : source.kind == gpu::SurfaceSource::Kind::x11 ? "x11"
                                                                    : "wayland";
  record(*journal_, "create_surface {}", kind);
  if (!refuse_surface.empty()) return Error{refuse_surface};
  return std::shared_ptr<gpu::Surface>(std::make_shared<Surface>(journal_));
}

gpu::SurfaceCapabilities Surface::capabilities(const gpu::Adapter&) const { return offered; }

// Always succeeds, and each call replaces the texture with a new one of the configured size.
Status Surface::configure(gpu::Device& device, const gpu::SurfaceConfig& c) {
  config = c;
  configured_device = &device;
  texture_ = std::make_shared<Texture>("surface", config.width, config.height);
  record(*journal_, "configure {}x{} {} {}", c.width, c.height,
                                        gpu::format_name(c.format), gpu::alpha_mode_name(c.alpha_mode));
  return Done{};
}

// The checks run in this order: no texture gives outdated, a lost device gives device_lost, then
// the next queued status if any, else success. Queued statuses are used up only when the earlier
// checks pass, and the texture is handed out only on success or suboptimal.
gpu::SurfaceTexture Surface::acquire() {
  gpu::AcquireStatus status = gpu::AcquireStatus::success;
  if (!texture_) {
    status = gpu::AcquireStatus::outdated;
  } else if (!configured_device->health().ok()) {
    status = gpu::AcquireStatus::device_lost;
  } else if (!next_statuses.empty()) {
    status = next_statuses.front();
    next_statuses.pop_front();
  }
  record(*journal_, "acquire {}", gpu::acquire_status_name(status));
  gpu::SurfaceTexture result{status, nullptr};
  if (status == gpu::AcquireStatus::success || status == gpu::AcquireStatus::suboptimal) {
    result.texture = texture_;
  }
  return result;
}

// Follows the same order as acquire, but the journal line omits the status.
gpu::PresentStatus Surface::present() {
  gpu::PresentStatus status = gpu::PresentStatus::success;
  if (!texture_) {
    status = gpu::PresentStatus::outdated;
  } else if (!configured_device->health().ok()) {
    status = gpu::PresentStatus::device_lost;
  } else if (!next_present_statuses.empty()) {
    status = next_present_statuses.front();
    next_present_statuses.pop_front();
  }
  record(*journal_, "present");
  return status;
}

}  // namespace nivora::render::recording
