// The renderer: one GpuContext per process, one LayerRenderer per layer, and
// the per-frame cycle that turns a FrameOutput into pixels.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "nivora/core/frame.h"
#include "nivora/render/gpu.h"
#include "nivora/base/result.h"
#include "nivora/render/pass_terms.h"
#include "nivora/render/particle_runs.h"
#include "nivora/render/pass_tiles.h"
#include "nivora/render/shader_program.h"

namespace nivora::render {

inline constexpr const char* LOG_TARGET = "nivora_render";
inline constexpr std::uint32_t INITIAL_INSTANCE_CAPACITY = 256;
inline constexpr std::uint64_t INSTANCE_STRIDE = sizeof(Instance);
// Enough for the tiles of a 1920 × 1080 layer before any are merged.
inline constexpr std::uint64_t INITIAL_PASS_TILE_CAPACITY = 2048;
inline constexpr std::uint64_t PASS_TILE_STRIDE = sizeof(PassTile);

struct GpuContext {
  std::shared_ptr<gpu::Instance> instance;
  std::shared_ptr<gpu::Adapter> adapter;
  std::shared_ptr<gpu::Device> device;
  std::shared_ptr<gpu::Queue> queue;
  // Counts the devices this context has had; a layer whose resources belong to an
  // older one builds them again.
  std::uint64_t device_generation = 1;
  // Set from the moment the device is reported lost until a new one works.
  bool device_lost = false;
  // Frames left before the next attempt at a new device while none can be had.
  std::uint32_t recovery_wait = 0;
};

// Asks for a low-power adapter able to present to `first_surface`, then a device.
Result<GpuContext> create_gpu_context(std::shared_ptr<gpu::Instance> instance,
                                      gpu::Surface& first_surface);

// A pipeline compiled on first use. A pipeline that failed is not tried again and
// its draws are skipped.
struct PipelineSlot {
  std::shared_ptr<gpu::RenderPipeline> pipeline;
  bool failed = false;
};

// The render target view of a surface texture, kept so that the same texture does
// not need a new view every frame.
struct TargetView {
  std::shared_ptr<gpu::Texture> texture;
  std::shared_ptr<gpu::TextureView> view;
};
inline constexpr std::size_t TARGET_VIEW_CACHE = 3;  // swap chains rotate up to three

struct LayerRenderer {
  std::shared_ptr<gpu::Surface> surface;
  gpu::SurfaceConfig config;  // kept to reconfigure after an outdated or lost surface
  gpu::TextureFormat format = gpu::TextureFormat::bgra8_unorm;

  std::shared_ptr<gpu::BindGroupLayout> bind_group_layout;
  std::shared_ptr<gpu::PipelineLayout> pipeline_layout;
  std::shared_ptr<gpu::Buffer> uniform_buffer;
  std::shared_ptr<gpu::Buffer> instance_buffer;
  std::shared_ptr<gpu::Sampler> sampler;
  std::shared_ptr<gpu::Texture> grid_texture;
  // The full-screen pass's terms texture: none until a pass needs one. The
  // placeholder stands in for it in the bind groups until then, and while the
  // terms programs draw into it.
  std::shared_ptr<gpu::Texture> terms_texture;
  std::shared_ptr<gpu::TextureView> terms_view;
  std::shared_ptr<gpu::Texture> terms_placeholder;
  TermsContents terms_contents;  // what terms_texture holds; width 0: nothing yet
  // Uniforms, grid, sampler and the terms texture (the passes and particles), or
  // the placeholder instead of it (the terms programs).
  std::shared_ptr<gpu::BindGroup> bind_group;
  std::shared_ptr<gpu::BindGroup> terms_bind_group;
  // The particle programs by shape id (see particle_program), compiled on first use.
  std::array<PipelineSlot, shape::COUNT> particle_pipelines;
  // Full-screen pipelines and their terms programs by pass number, compiled on
  // first use and kept.
  std::array<PipelineSlot, 4> pass_pipelines;
  std::array<PipelineSlot, 4> terms_pipelines;

  // Share of the layer's resolution at which smooth full-screen fields are drawn
  // (1 = as fine as they ever get). The program lowers it on a machine where frames
  // cost more than their budget and raises it again when they become cheap.
  float smooth_pass_scale = 1.0f;

  // The full-screen pass's rectangles (see pass_tiles.h): planned on the CPU each
  // frame into `pass_tiles`, whose storage is kept, and drawn from `tile_buffer`.
  std::vector<PassTile> pass_tiles;
  std::shared_ptr<gpu::Buffer> tile_buffer;
  std::uint64_t tile_capacity = INITIAL_PASS_TILE_CAPACITY;

  // The frame's instances by particle program, planned each frame; storage kept.
  std::vector<ParticleRun> particle_runs;
  std::uint64_t instance_capacity = INITIAL_INSTANCE_CAPACITY;
  std::uint32_t grid_width = 1;
  std::uint32_t grid_height = 1;

  std::array<TargetView, TARGET_VIEW_CACHE> target_views;
  std::size_t next_target_view = 0;
  // The context device generation these resources were made on.
  std::uint64_t device_generation = 1;
};

// Configures the surface (format, alpha mode, size raised to at least 1) and
// creates the layer's GPU resources. Pipelines are compiled on first use.
Result<LayerRenderer> create_layer_renderer(const gpu::Adapter& adapter, gpu::Device& device,
                                            std::shared_ptr<gpu::Surface> surface,
                                            std::uint32_t width, std::uint32_t height);

// The same on the context's adapter and device, for a layer added at any time
// (also after the device was recreated).
Result<LayerRenderer> create_layer_renderer(const GpuContext& context,
                                            std::shared_ptr<gpu::Surface> surface,
                                            std::uint32_t width, std::uint32_t height);

// A pipeline with the renderer's state for `program` (entry points, vertex layout,
// topology, target format) compiled from `sources` instead of the built-in texts:
// how tests and tools draw a layer with other shader texts.
gpu::Created<gpu::RenderPipeline> create_program_pipeline(gpu::Device& device,
                                                          const LayerRenderer& renderer,
                                                          ShaderProgram program,
                                                          std::span<const gpu::ShaderSource> sources);

// Uploads the frame's uniforms, grid and instances, draws the full-screen pass's
// terms when they are due, then records and submits one render pass into
// `target`: cleared, the optional full-screen pass over the tiles it may change
// (none: no pass, nor its terms), the particles in order, one draw per run of one
// shape's program (see particle_runs.h). A buffer or
// grid texture that cannot be grown leaves the previous one (and its contents) in
// use; a pipeline that does not compile, or a terms texture that cannot be had,
// skips the draws that need it.
void encode_frame(LayerRenderer& renderer, gpu::Device& device, gpu::Queue& queue,
                  const std::shared_ptr<gpu::TextureView>& target, std::uint32_t width,
                  std::uint32_t height, float scale, float time, const FrameOutput& frame);

struct FrameSize {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

// One displayed frame: acquire, encode, present. An outdated or lost surface is
// configured again and the frame skipped; other acquire failures skip it too.
// A lost device is logged once; the frames are skipped until a new device is had
// from the context's adapter (or a new adapter), then every layer rebuilds its
// resources on it before drawing again.
void render_layer(GpuContext& context, LayerRenderer& renderer, float scale, float time,
                  const FrameOutput& frame, std::optional<FrameSize> size);

// The instance capacity a buffer needs for n instances: the smallest power of two
// not below n, never less than `current`.
std::uint64_t grown_instance_capacity(std::uint64_t current, std::uint64_t n);

}  // namespace nivora::render
