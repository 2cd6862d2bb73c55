/*
 * Builds the shared Direct3D 11 test fixture and the helpers the pixel tests use. backend()
 * creates the compiler, instance, adapter and device once per process; SetUp takes the device and
 * queue from it, and build configures the surface and creates buffers, textures, bind groups and
 * three pipelines on that device. Tests then set uniforms with write_uniforms, render and present
 * one frame with draw, and read single pixels back with at.
 */
#include "d3d11_fixture.h"

#include <array>
#include <cstdlib>
#include <ostream>
#include <span>

#include "nivora/render/shader_program.h"
#include "test_shaders.h"

namespace nivora::render::d3d11::test {
namespace {

// Compiles one HLSL 5.0 vertex and pixel pair into a pipeline that writes BGRA8. Instanced
// pipelines read the particle instance layout and draw strips, four vertices per instance; the
// others draw a triangle list, as the three-vertex full-screen passes do.
std::shared_ptr<gpu::RenderPipeline> pipeline(gpu::Device& device,
                                              const std::shared_ptr<gpu::BindGroupLayout>& layout,
                                              std::string_view vertex, std::string_view pixel,
                                              bool instanced) {
  const std::array<gpu::ShaderSource, 1> sources = {
      gpu::ShaderSource{gpu::ShaderLanguage::hlsl50, vertex, pixel}};
  gpu::RenderPipelineDesc desc;
  desc.label = "test";
  desc.layout = made(device.create_pipeline_layout({"test", layout}));
  desc.module = made(device.create_shader_module({"test", sources}));
  // When the module fails, made has already recorded the error; the null pipeline then fails
  // SetUp's check of quads_ and full_screen_.
  if (!desc.module) return nullptr;
  desc.vertex_entry = "main";
  desc.fragment_entry = "main";
  if (instanced) desc.vertex_buffers.push_back(particle_instance_layout());  // the product's
  desc.topology = instanced ? gpu::Topology::triangle_strip : gpu::Topology::triangle_list;
  desc.target_format = gpu::TextureFormat::bgra8_unorm;
  return made(device.create_render_pipeline(desc));
}

}  // namespace

std::ostream& operator<<(std::ostream& out, const Bgra& p) {
  return out << "(b " << p.b << ", g " << p.g << ", r " << p.r << ", a " << p.a << ")";
}

// Compares per channel by absolute difference, e.g. (0, 0, 127, 128) against (0, 0, 128, 128)
// passes with tolerance 1 and fails with 0.
bool close_to(const Bgra& a, const Bgra& b, int tolerance) {
  return std::abs(a.b - b.b) <= tolerance && std::abs(a.g - b.g) <= tolerance &&
         std::abs(a.r - b.r) <= tolerance && std::abs(a.a - b.a) <= tolerance;
}

Backend& backend() {
  // The Backend is allocated once, on the first call, and never deleted, so every test shares one
  // device. After a failed step, error is set and the later fields stay null, which callers check
  // before use.
  static Backend* state = [] {
    auto* b = new Backend;
    auto compiler = ShaderCompiler::load();
    if (!compiler.ok()) {
      b->error = compiler.error();
      return b;
    }
    b->compiler = compiler.value();
    b->instance = create_instance(b->compiler, Presentation{});
    auto adapter = b->instance->request_adapter({});
    if (!adapter.ok()) {
      b->error = adapter.error();
      return b;
    }
    b->adapter = adapter.value();
    auto device = b->adapter->request_device({"nivora", {}});
    if (!device.ok()) {
      b->error = device.error();
      return b;
    }
    b->device = device.value();
    return b;
  }();
  return *state;
}

void D3d11Target::SetUp() {
  // No silent skip: without a device nothing here vouches for the backend.
  // Under wine the device needs an X display of 24-bit depth.
  ASSERT_TRUE(backend().device.device) << "Direct3D 11 could not start: " << backend().error;
  device_ = backend().device.device;
  queue_ = backend().device.queue;
  build(*device_);
  ASSERT_TRUE(quads_ && full_screen_);
}

void D3d11Target::build(gpu::Device& device) {
  // The surface outlives a device: after a loss it is configured on the new one.
  if (!surface_) {
    offscreen_ = create_offscreen_surface();
    surface_ = offscreen_;
  }
  gpu::SurfaceConfig config;
  config.format = gpu::TextureFormat::bgra8_unorm;
  config.width = WIDTH;
  config.height = HEIGHT;
  const Status configured = surface_->configure(device, config);
  ASSERT_TRUE(configured.ok()) << configured.error();

  // 32 bytes hold exactly the eight floats write_uniforms writes.
  uniforms_ = made(device.create_buffer({"globals", UNIFORM_SIZE, gpu::usage::UNIFORM | gpu::usage::COPY_DST}));
  instances_ = made(device.create_buffer(
      {"particles", INSTANCE_CAPACITY * sizeof(Instance), gpu::usage::VERTEX | gpu::usage::COPY_DST}));
  gpu::TextureDesc grid;
  grid.label = "grid";
  grid.format = gpu::TextureFormat::r8_unorm;
  grid.usage = gpu::usage::COPY_DST | gpu::usage::TEXTURE_BINDING;
  grid.width = 4;
  grid.height = 2;
  grid_ = made(device.create_texture(grid));
  sampler_ = made(device.create_sampler({.label = "grid"}));
  layout_ = made(device.create_bind_group_layout({"test", {}}));
  // Sixteen bits per channel keep detail such as 1/2048 that an eight-bit target would round away.
  terms_ = made(device.create_texture({.label = "terms", .width = WIDTH, .height = HEIGHT,
                                       .format = gpu::TextureFormat::rgba16_unorm,
                                       .usage = gpu::usage::TEXTURE_BINDING | gpu::usage::RENDER_ATTACHMENT}));
  const auto grid_view = made(device.create_view(grid_));
  bind_group_ = made(device.create_bind_group(
      {"test", layout_, uniforms_, grid_view, sampler_, made(device.create_view(terms_))}));
  // Same resources as bind_group_, but with the grid view in the terms slot, so a pass rendering
  // into terms_ does not also have it bound for sampling.
  drawing_terms_ = made(device.create_bind_group({"test terms", layout_, uniforms_, grid_view, sampler_, grid_view}));
  quads_ = pipeline(device, layout_, QUAD_VERTEX, QUAD_PIXEL, true);
  full_screen_ = pipeline(device, layout_, FULL_VERTEX, FULL_PIXEL, false);
  terms_reader_ = pipeline(device, layout_, FULL_VERTEX, TERMS_PIXEL, false);
  // Starts every test with grid mode 0 and a fully transparent colour.
  write_uniforms(0.0f, {0.0f, 0.0f, 0.0f, 0.0f});
}

void D3d11Target::write_uniforms(float grid_mode, Rgba colour) {
  // Floats 0 to 3 are width, height, grid mode and padding; the colour starts at byte 16, the
  // offset the buffer tests write to.
  const std::array<float, 8> block = {static_cast<float>(WIDTH), static_cast<float>(HEIGHT),
                                      grid_mode, 0.0f, colour.r, colour.g, colour.b, colour.a};
  queue().write_buffer(*uniforms_, 0, std::as_bytes(std::span(block)));
}

// Clears to transparent, runs the optional full-screen pass, then blends the instances over it,
// and presents. With no instances the buffer is left as it was and no quads are drawn.
void D3d11Target::draw(const std::vector<Instance>& instances, bool full_screen_pass,
                       std::optional<Viewport> viewport) {
  gpu::Device& d = *device_;
  const gpu::SurfaceTexture current = surface_->acquire();
  ASSERT_EQ(current.status, gpu::AcquireStatus::success);
  auto view = made(d.create_view(current.texture));
  // Instances go at offset 0, so instance k of the vector is instance k of the draw.
  if (!instances.empty()) queue().write_buffer(*instances_, 0, std::as_bytes(std::span(instances)));
  auto encoder = d.create_command_encoder("test");
  auto pass = encoder->begin_render_pass({"test", view, gpu::Color{}});
  // The viewport starts at the top-left corner: Viewport{20, 10} keeps drawing to x below 20 and y
  // below 10.
  if (viewport) pass->set_viewport(0.0f, 0.0f, viewport->width, viewport->height, 0.0f, 1.0f);
  pass->set_bind_group(0, bind_group_);
  if (full_screen_pass) {
    pass->set_pipeline(full_screen_);
    pass->draw(3, 1, 0, 0);
  }
  if (!instances.empty()) {
    pass->set_pipeline(quads_);
    pass->set_vertex_buffer(0, instances_, 0, instances_->size());
    pass->draw(4, static_cast<std::uint32_t>(instances.size()), 0, 0);
  }
  pass->end();
  queue().submit(encoder->finish());
  ASSERT_EQ(surface_->present(), gpu::PresentStatus::success);
}

// Reads the whole frame back on each call. For (3, 2) on the 32-wide frame, the pixel starts at
// byte (2 × 32 + 3) × 4 = 268.
Bgra D3d11Target::at(std::uint32_t x, std::uint32_t y) const {
  const std::vector<std::uint8_t> pixels = offscreen_->read_pixels();
  const std::size_t i = (std::size_t{y} * offscreen_->width() + x) * 4;
  return {pixels[i], pixels[i + 1], pixels[i + 2], pixels[i + 3]};
}

// size is the half size, so quad(8, 4, 2, …) covers pixels x 6 to 9 and y 2 to 5.
Instance quad(float x, float y, float size, Rgba colour, std::uint32_t shape) {
  Instance i;
  i.pos = {x, y};
  i.size = size;
  i.color = colour;
  i.shape = shape;
  return i;
}

}  // namespace nivora::render::d3d11::test
