// The GPU interface the renderer is written against, modelled on WebGPU's
// objects. Each backend (OpenGL, Direct3D 11, the recording backend of the
// tests) implements it; everything above it is backend-independent.
//
// How every backend fails (the same in each; the renderer relies on it):
// - Creating anything returns a Result: the object, or an Error whose message
//   says why. Creation never hands out an object that cannot be used: a bind
//   group without its buffer, view or sampler is refused at creation.
// - A device can be lost (driver reset, GPU removed). Device::health then fails
//   with ErrorCode::device_lost and the reason, acquire returns
//   AcquireStatus::device_lost and present PresentStatus::device_lost; every
//   object of that device is dead: the caller requests a new device and builds
//   its objects again.
// - acquire and present return a status the caller branches on, never success
//   for a frame that did not reach the window: `outdated` when the surface must
//   be configured again (not configured yet, or the window refused the frame),
//   `lost` when the window itself is gone, `device_lost` as above.
// - Recording and queue calls (passes, write_buffer, submit) do not fail one by
//   one: their faults surface as a lost device or as a logged driver error.
//
// Steady frames allocate nothing: a backend hands out the same encoder, pass
// and command buffer objects again once the caller has released the previous
// ones, and acquire returns the surface's own texture object.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "nivora/base/result.h"

namespace nivora::render::gpu {

enum class TextureFormat : std::uint8_t {
  rgba8_unorm,
  rgba8_unorm_srgb,
  bgra8_unorm,
  bgra8_unorm_srgb,
  rgb10a2_unorm,
  rgba16_float,
  r8_unorm,
  rgba16_unorm,  // 16-bit fixed point per channel: precomputed shader terms
};
std::string_view format_name(TextureFormat format);

enum class AlphaMode : std::uint8_t { automatic, opaque, premultiplied, postmultiplied, inherit };
std::string_view alpha_mode_name(AlphaMode mode);

enum class PresentMode : std::uint8_t { fifo, mailbox, immediate };

namespace usage {
inline constexpr std::uint32_t COPY_DST = 1u << 0;
inline constexpr std::uint32_t UNIFORM = 1u << 1;
inline constexpr std::uint32_t VERTEX = 1u << 2;
inline constexpr std::uint32_t TEXTURE_BINDING = 1u << 3;
inline constexpr std::uint32_t RENDER_ATTACHMENT = 1u << 4;
}  // namespace usage

namespace stage {
inline constexpr std::uint32_t VERTEX = 1u << 0;
inline constexpr std::uint32_t FRAGMENT = 1u << 1;
}  // namespace stage

struct BufferDesc {
  std::string_view label;
  std::uint64_t size = 0;
  std::uint32_t usage = 0;
};

struct TextureDesc {
  std::string_view label;
  std::uint32_t width = 1;
  std::uint32_t height = 1;
  std::uint32_t mip_levels = 1;
  std::uint32_t samples = 1;
  TextureFormat format = TextureFormat::r8_unorm;
  std::uint32_t usage = 0;
};

enum class FilterMode : std::uint8_t { nearest, linear };

struct SamplerDesc {
  std::string_view label;
  bool clamp_to_edge = true;  // all three directions
  FilterMode mag_filter = FilterMode::linear;
  FilterMode min_filter = FilterMode::linear;
  FilterMode mipmap_filter = FilterMode::nearest;
  float lod_min = 0.0f;
  float lod_max = 32.0f;
  std::uint16_t max_anisotropy = 1;
};

enum class BindingKind : std::uint8_t { uniform_buffer, float_texture_2d, filtering_sampler };

struct BindingEntry {
  std::uint32_t binding = 0;
  BindingKind kind = BindingKind::uniform_buffer;
  std::uint32_t visibility = 0;  // stage flags
};

class Buffer {
public:
  virtual ~Buffer() = default;
  virtual std::uint64_t size() const = 0;
};

class Texture {
public:
  virtual ~Texture() = default;
  virtual std::uint32_t width() const = 0;
  virtual std::uint32_t height() const = 0;
};

// A default view of a whole texture: what a bind group samples or a pass renders into.
class TextureView {
public:
  virtual ~TextureView() = default;
  virtual std::uint32_t width() const = 0;
  virtual std::uint32_t height() const = 0;
};

class Sampler {
public:
  virtual ~Sampler() = default;
};

class BindGroupLayout {
public:
  virtual ~BindGroupLayout() = default;
};

class PipelineLayout {
public:
  virtual ~PipelineLayout() = default;
};

class ShaderModule {
public:
  virtual ~ShaderModule() = default;
};

class RenderPipeline {
public:
  virtual ~RenderPipeline() = default;
};

class CommandBuffer {
public:
  virtual ~CommandBuffer() = default;
};

// The renderer's one bind-group shape: uniforms, the grid texture, their sampler
// and the terms texture (a pass's per-pixel terms, drawn ahead of the pass).
class BindGroup {
public:
  virtual ~BindGroup() = default;
};

struct BindGroupLayoutDesc {
  std::string_view label;
  std::vector<BindingEntry> entries;
};

struct BindGroupDesc {
  std::string_view label;
  std::shared_ptr<BindGroupLayout> layout;
  std::shared_ptr<Buffer> uniform_buffer;  // binding 0, whole buffer
  std::shared_ptr<TextureView> texture;    // binding 1
  std::shared_ptr<Sampler> sampler;        // binding 2, samples both textures
  std::shared_ptr<TextureView> terms;      // binding 3
};

// Every backend's first check in create_bind_group: all four bindings are set.
Status check_complete(const BindGroupDesc& desc);

struct PipelineLayoutDesc {
  std::string_view label;
  std::shared_ptr<BindGroupLayout> group0;
};

enum class ShaderLanguage : std::uint8_t {
  glsl330,  // OpenGL 3.3 core GLSL
  hlsl50,   // Direct3D shader model 5.0 HLSL
};
std::string_view shader_language_name(ShaderLanguage language);

// One program in one language: a text per stage, each with its entry point named
// "main". The GLSL texts read a uniform `nivora_target.clip_y_sign` that the
// backend sets for the render target (see RenderPass); the HLSL texts do not.
struct ShaderSource {
  ShaderLanguage language = ShaderLanguage::glsl330;
  std::string_view vertex;
  std::string_view fragment;
};

// The same program in every language the caller has; the backend takes the one it
// reads and fails when there is none. The texts must outlive the module.
struct ShaderModuleDesc {
  std::string_view label;
  std::span<const ShaderSource> sources;
};

enum class VertexFormat : std::uint8_t { float32, float32x2, float32x4, uint32 };

struct VertexAttribute {
  std::uint32_t location = 0;
  VertexFormat format = VertexFormat::float32;
  std::uint32_t offset = 0;
};

// One vertex buffer advanced once per instance.
struct InstanceBufferLayout {
  std::uint32_t stride = 0;
  std::vector<VertexAttribute> attributes;
};

enum class Topology : std::uint8_t { triangle_list, triangle_strip };

struct RenderPipelineDesc {
  std::string_view label;
  std::shared_ptr<PipelineLayout> layout;
  std::shared_ptr<ShaderModule> module;
  std::string_view vertex_entry;
  std::string_view fragment_entry;
  std::vector<InstanceBufferLayout> vertex_buffers;
  Topology topology = Topology::triangle_list;
  TextureFormat target_format = TextureFormat::rgba8_unorm;
  // Always premultiplied-alpha "over" (one, one minus source alpha) for colour and
  // alpha, all channels written, no culling, one sample, no depth or stencil.
};

struct Color {
  double r = 0.0;
  double g = 0.0;
  double b = 0.0;
  double a = 0.0;
};

struct RenderPassDesc {
  std::string_view label;
  std::shared_ptr<TextureView> target;
  Color clear;  // the target is cleared to this and the result stored
};

// Frame coordinates have row 0 at the top and clip-space y pointing up. A render
// target whose memory rows go the other way (OpenGL keeps rows bottom-up) is
// handled by the backend per target, through the shaders' target uniform; the
// caller's frames look the same on every target.

class RenderPass {
public:
  virtual ~RenderPass() = default;
  virtual void set_viewport(float x, float y, float width, float height, float min_depth,
                            float max_depth) = 0;
  virtual void set_bind_group(std::uint32_t index, const std::shared_ptr<BindGroup>& group) = 0;
  virtual void set_pipeline(const std::shared_ptr<RenderPipeline>& pipeline) = 0;
  virtual void set_vertex_buffer(std::uint32_t slot, const std::shared_ptr<Buffer>& buffer,
                                 std::uint64_t offset, std::uint64_t size) = 0;
  virtual void draw(std::uint32_t vertex_count, std::uint32_t instance_count,
                    std::uint32_t first_vertex, std::uint32_t first_instance) = 0;
  virtual void end() = 0;
};

class CommandEncoder {
public:
  virtual ~CommandEncoder() = default;
  virtual std::shared_ptr<RenderPass> begin_render_pass(const RenderPassDesc& desc) = 0;
  virtual std::shared_ptr<CommandBuffer> finish() = 0;
};

class Queue {
public:
  virtual ~Queue() = default;
  virtual void write_buffer(Buffer& buffer, std::uint64_t offset,
                            std::span<const std::byte> bytes) = 0;
  // Writes a whole texture from mip level 0, origin (0, 0); row 0 of `bytes` is v = 0.
  virtual void write_texture(Texture& texture, std::span<const std::byte> bytes,
                             std::uint32_t bytes_per_row, std::uint32_t rows_per_image,
                             std::uint32_t width, std::uint32_t height) = 0;
  // Work submitted to a lost device is dropped; Device::lost says so.
  virtual void submit(const std::shared_ptr<CommandBuffer>& commands) = 0;
  // The GPU time of submitted work whose measurement has finished since the last
  // call, read without waiting (so usually a frame or two late); none when nothing
  // finished or the backend cannot measure GPU time.
  virtual std::optional<std::chrono::nanoseconds> take_gpu_time() { return std::nullopt; }
};

template <typename T>
using Created = Result<std::shared_ptr<T>>;

class Device {
public:
  virtual ~Device() = default;
  virtual Created<Buffer> create_buffer(const BufferDesc& desc) = 0;
  virtual Created<Texture> create_texture(const TextureDesc& desc) = 0;
  virtual Created<TextureView> create_view(const std::shared_ptr<Texture>& texture) = 0;
  virtual Created<Sampler> create_sampler(const SamplerDesc& desc) = 0;
  virtual Created<BindGroupLayout> create_bind_group_layout(const BindGroupLayoutDesc& desc) = 0;
  virtual Created<BindGroup> create_bind_group(const BindGroupDesc& desc) = 0;
  virtual Created<PipelineLayout> create_pipeline_layout(const PipelineLayoutDesc& desc) = 0;
  // Fails with the compiler's message when no source is in a language this backend
  // reads or the text does not compile.
  virtual Created<ShaderModule> create_shader_module(const ShaderModuleDesc& desc) = 0;
  virtual Created<RenderPipeline> create_render_pipeline(const RenderPipelineDesc& desc) = 0;
  virtual std::shared_ptr<CommandEncoder> create_command_encoder(std::string_view label) = 0;
  // Succeeds while the device works; once it is lost, fails with
  // ErrorCode::device_lost and the reason, for good.
  virtual Status health() const = 0;
};

struct Limits {
  std::uint32_t max_texture_dimension_1d = 2048;
  std::uint32_t max_texture_dimension_2d = 2048;
  std::uint32_t max_texture_dimension_3d = 256;
  std::uint32_t max_uniform_buffer_binding_size = 16384;
  std::uint32_t max_bind_groups = 4;
  std::uint32_t max_vertex_buffers = 8;
  std::uint32_t max_vertex_attributes = 16;
  std::uint32_t max_vertex_buffer_array_stride = 2048;
};

struct DeviceDesc {
  std::string_view label;
  Limits required_limits;
};

struct DeviceAndQueue {
  std::shared_ptr<Device> device;
  std::shared_ptr<Queue> queue;
};

class Surface;

class Adapter {
public:
  virtual ~Adapter() = default;
  // Name, vendor and device ids, device type, driver and backend, as one line.
  virtual std::string info() const = 0;
  virtual Limits limits() const = 0;
  virtual Result<DeviceAndQueue> request_device(const DeviceDesc& desc) = 0;
};

enum class PowerPreference : std::uint8_t { low_power, high_performance };

struct AdapterOptions {
  PowerPreference power_preference = PowerPreference::low_power;
  bool force_fallback_adapter = false;
  Surface* compatible_surface = nullptr;
};

// The native window a surface presents to. Only the fields of the window system in
// use are set; a backend refuses a kind of window it cannot present to.
struct SurfaceSource {
  enum class Kind : std::uint8_t { win32, x11, wayland };
  Kind kind = Kind::win32;
  void* hwnd = nullptr;          // win32: the window handle
  void* x11_display = nullptr;   // x11: the Display*
  std::uint64_t x11_window = 0;  // x11: the Window
  void* wayland_display = nullptr;  // wayland: the wl_display*
  void* wayland_surface = nullptr;  // wayland: the wl_surface* drawn into (role and scale set by the platform)
};

class Instance {
public:
  virtual ~Instance() = default;
  virtual Result<std::shared_ptr<Adapter>> request_adapter(const AdapterOptions& options) = 0;
  // A presentation surface for a native window; an error text when this backend
  // cannot present to that kind of window.
  virtual Result<std::shared_ptr<Surface>> create_surface(const SurfaceSource& source) = 0;
};

struct SurfaceCapabilities {
  std::vector<TextureFormat> formats;
  std::vector<AlphaMode> alpha_modes;
};

struct SurfaceConfig {
  std::uint32_t usage = usage::RENDER_ATTACHMENT;
  TextureFormat format = TextureFormat::bgra8_unorm;
  std::uint32_t width = 1;
  std::uint32_t height = 1;
  PresentMode present_mode = PresentMode::fifo;
  std::uint32_t desired_maximum_frame_latency = 2;
  AlphaMode alpha_mode = AlphaMode::premultiplied;
};

enum class AcquireStatus : std::uint8_t {
  success,
  suboptimal,
  timeout,
  outdated,
  lost,
  occluded,
  validation_error,
  device_lost,  // the device the surface was configured with is lost
};
std::string_view acquire_status_name(AcquireStatus status);

struct SurfaceTexture {
  AcquireStatus status = AcquireStatus::success;
  std::shared_ptr<Texture> texture;  // set on success or suboptimal
};

enum class PresentStatus : std::uint8_t {
  success,      // the frame reached the window
  outdated,     // not configured, or the window refused the frame; configure again
  lost,         // the window is gone
  device_lost,
};
std::string_view present_status_name(PresentStatus status);

class Surface {
public:
  virtual ~Surface() = default;
  virtual SurfaceCapabilities capabilities(const Adapter& adapter) const = 0;
  // (Re)configures for `device`: also the way to a new size, and to a new device
  // after the old one was lost.
  virtual Status configure(Device& device, const SurfaceConfig& config) = 0;
  virtual SurfaceTexture acquire() = 0;
  virtual PresentStatus present() = 0;
};

}  // namespace nivora::render::gpu
