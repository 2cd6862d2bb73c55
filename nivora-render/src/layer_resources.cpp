#include "layer_resources.h"

#include <string>

#include "nivora/log.h"
#include "nivora/render/globals.h"
#include "shader_sources.h"

namespace nivora::render {
namespace {

const char* program_name(ShaderProgram program) {
  switch (program) {
    case ShaderProgram::frost: return "geada";
    case ShaderProgram::aurora: return "aurora";
    case ShaderProgram::tide: return "maré";
    case ShaderProgram::mist: return "névoa";
    case ShaderProgram::frost_terms: return "termos da geada";
    case ShaderProgram::aurora_terms: return "termos da aurora";
    case ShaderProgram::tide_terms: return "termos da maré";
    case ShaderProgram::mist_terms: return "termos da névoa";
    case ShaderProgram::particles: return "partículas";
  }
  return "?";
}

// Fills `slot` with a pipeline of `program`'s kind from `sources`; a failure is
// logged, naming `name`, and marks the slot failed so that it is not compiled again.
void compile_with(PipelineSlot& slot, gpu::Device& device, const LayerRenderer& renderer, ShaderProgram program,
                  std::span<const gpu::ShaderSource> sources, const std::string& name) {
  auto created = create_program_pipeline(device, renderer, program, sources);
  if (created.ok()) {
    slot.pipeline = std::move(created.value());
    return;
  }
  slot.failed = true;
  log::error(LOG_TARGET, "pipeline {} não criado, os seus desenhos são saltados: {}", name, created.error());
}

}  // namespace

gpu::Created<gpu::RenderPipeline> create_program_pipeline(gpu::Device& device,
                                                          const LayerRenderer& renderer,
                                                          ShaderProgram program,
                                                          std::span<const gpu::ShaderSource> sources) {
  auto module = device.create_shader_module({"nivora shader", sources});
  if (!module.ok()) return Error{module.error()};
  const bool particles = program == ShaderProgram::particles;
  const bool terms = draws_terms(program);
  gpu::RenderPipelineDesc desc;
  desc.label = terms ? "nivora terms pipeline" : "nivora pipeline";
  desc.layout = renderer.pipeline_layout;
  desc.module = module.value();
  desc.vertex_entry = particles ? "vs_main" : terms ? "vs_full" : "vs_tiles";
  desc.fragment_entry = "fs_main";
  // Particles and full-screen passes draw one quad per instance; terms programs
  // one triangle over their viewport.
  if (particles) desc.vertex_buffers.push_back(particle_instance_layout());
  if (!particles && !terms) desc.vertex_buffers.push_back(pass_tile_layout());
  desc.topology = terms ? gpu::Topology::triangle_list : gpu::Topology::triangle_strip;
  desc.target_format = terms ? TERMS_FORMAT : renderer.format;
  return device.create_render_pipeline(desc);
}

namespace {

// Assigns a created object or hands its failure on.
template <typename T>
Status take(std::shared_ptr<T>& slot, gpu::Created<T> created) {
  if (!created.ok()) return created.failure();
  slot = std::move(created.value());
  return Done{};
}

// The renderer's shared objects, in the order each needs the ones before.
Status create_shared_objects(gpu::Device& device, LayerRenderer& r) {
  using gpu::BindingKind;
  Status made = take(r.bind_group_layout,
                     device.create_bind_group_layout(
                         {"nivora globals",
                          {
                              {0, BindingKind::uniform_buffer, gpu::stage::VERTEX | gpu::stage::FRAGMENT},
                              {1, BindingKind::float_texture_2d, gpu::stage::FRAGMENT},
                              {2, BindingKind::filtering_sampler, gpu::stage::FRAGMENT},
                              {3, BindingKind::float_texture_2d, gpu::stage::FRAGMENT},
                          }}));
  if (made.ok()) made = take(r.pipeline_layout, device.create_pipeline_layout({"nivora", r.bind_group_layout}));
  if (made.ok()) {
    made = take(r.uniform_buffer, device.create_buffer({"globals", GLOBALS_SIZE,
                                                        gpu::usage::UNIFORM | gpu::usage::COPY_DST}));
  }
  if (made.ok()) {
    made = take(r.instance_buffer,
                device.create_buffer({"particles", INITIAL_INSTANCE_CAPACITY * INSTANCE_STRIDE,
                                      gpu::usage::VERTEX | gpu::usage::COPY_DST}));
  }
  if (made.ok()) {
    made = take(r.tile_buffer,
                device.create_buffer({"pass tiles", INITIAL_PASS_TILE_CAPACITY * PASS_TILE_STRIDE,
                                      gpu::usage::VERTEX | gpu::usage::COPY_DST}));
  }
  if (made.ok()) made = take(r.sampler, device.create_sampler({.label = "grid"}));
  if (made.ok()) made = take(r.grid_texture, create_grid_texture(device, 1, 1));
  if (made.ok()) made = take(r.terms_placeholder, create_terms_texture(device, 1, 1));
  if (!made.ok()) return made;
  r.terms_texture = nullptr;
  r.terms_view = nullptr;
  auto groups = create_bind_groups(device, r, r.grid_texture, nullptr);
  if (!groups.ok()) return groups.failure();
  r.bind_group = std::move(groups.value().pass);
  r.terms_bind_group = std::move(groups.value().terms);
  return Done{};
}

}  // namespace

gpu::Created<gpu::Texture> create_grid_texture(gpu::Device& device, std::uint32_t width,
                                               std::uint32_t height) {
  gpu::TextureDesc desc;
  desc.label = "grid";
  desc.width = width;
  desc.height = height;
  desc.format = gpu::TextureFormat::r8_unorm;
  desc.usage = gpu::usage::COPY_DST | gpu::usage::TEXTURE_BINDING;
  return device.create_texture(desc);
}

gpu::Created<gpu::Texture> create_terms_texture(gpu::Device& device, std::uint32_t width,
                                                std::uint32_t height) {
  gpu::TextureDesc desc;
  desc.label = "terms";
  desc.width = width;
  desc.height = height;
  desc.format = TERMS_FORMAT;
  desc.usage = gpu::usage::TEXTURE_BINDING | gpu::usage::RENDER_ATTACHMENT;
  return device.create_texture(desc);
}

Result<BindGroups> create_bind_groups(gpu::Device& device, const LayerRenderer& renderer,
                                      const std::shared_ptr<gpu::Texture>& grid,
                                      const std::shared_ptr<gpu::Texture>& terms) {
  auto grid_view = device.create_view(grid);
  if (!grid_view.ok()) return grid_view.failure();
  auto placeholder_view = device.create_view(renderer.terms_placeholder);
  if (!placeholder_view.ok()) return placeholder_view.failure();
  auto terms_view = terms ? device.create_view(terms) : placeholder_view;
  if (!terms_view.ok()) return terms_view.failure();
  auto pass = device.create_bind_group({"nivora", renderer.bind_group_layout, renderer.uniform_buffer,
                                        grid_view.value(), renderer.sampler, terms_view.value()});
  if (!pass.ok()) return pass.failure();
  auto drawing_terms =
      device.create_bind_group({"nivora terms", renderer.bind_group_layout, renderer.uniform_buffer,
                                grid_view.value(), renderer.sampler, placeholder_view.value()});
  if (!drawing_terms.ok()) return drawing_terms.failure();
  return BindGroups{std::move(pass.value()), std::move(drawing_terms.value())};
}

void compile_into(PipelineSlot& slot, gpu::Device& device, const LayerRenderer& renderer,
                  ShaderProgram program) {
  if (slot.pipeline || slot.failed) return;
  compile_with(slot, device, renderer, program, shader_sources(program), program_name(program));
}

void compile_particles_into(PipelineSlot& slot, gpu::Device& device, const LayerRenderer& renderer,
                            std::uint32_t program) {
  if (slot.pipeline || slot.failed) return;
  compile_with(slot, device, renderer, ShaderProgram::particles, particle_shader_sources(program),
               log::format("{} da forma {}", program_name(ShaderProgram::particles), program));
}

Status build_layer_resources(gpu::Device& device, LayerRenderer& r) {
  if (auto made = create_shared_objects(device, r); !made.ok()) {
    return with_context(made.failure(), "recursos gráficos não criados");
  }
  r.instance_capacity = INITIAL_INSTANCE_CAPACITY;
  r.tile_capacity = INITIAL_PASS_TILE_CAPACITY;
  r.grid_width = 1;
  r.grid_height = 1;
  r.terms_contents = {};
  r.particle_pipelines = {};
  r.pass_pipelines = {};
  r.terms_pipelines = {};
  r.target_views = {};
  return Done{};
}

}  // namespace nivora::render
