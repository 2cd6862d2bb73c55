// The renderer on the Direct3D 11 backend: the translated programs fit the way
// the backend binds resources and inputs, and the renderer's frames allocate
// nothing. (Wine's D3DCompile cannot compile the translated programs, so these
// frames skip their draws there; uploads, the clear and the read-back still run.)
#include <algorithm>
#include <array>
#include <regex>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "allocation_counter.h"
#include "d3d11_fixture.h"
#include "nivora/log.h"
#include "nivora/render/renderer.h"
#include "shader_sources.h"

namespace nivora::render::d3d11::test {
namespace {

const gpu::ShaderSource& hlsl(std::span<const gpu::ShaderSource> sources) {
  const auto found = std::find_if(sources.begin(), sources.end(), [](const auto& s) {
    return s.language == gpu::ShaderLanguage::hlsl50;
  });
  EXPECT_NE(found, sources.end());
  return *found;
}

// Every program's texts: the full-screen and terms programs, then the particle
// program of every shape.
std::vector<std::pair<std::string, std::span<const gpu::ShaderSource>>> every_program() {
  std::vector<std::pair<std::string, std::span<const gpu::ShaderSource>>> programs;
  for (ShaderProgram program :
       {ShaderProgram::frost, ShaderProgram::aurora, ShaderProgram::tide, ShaderProgram::mist,
        ShaderProgram::frost_terms, ShaderProgram::aurora_terms, ShaderProgram::tide_terms,
        ShaderProgram::mist_terms}) {
    programs.emplace_back("program " + std::to_string(static_cast<int>(program)), shader_sources(program));
  }
  for (std::uint32_t shape_id = 0; shape_id < shape::COUNT; ++shape_id) {
    programs.emplace_back("particles of shape " + std::to_string(shape_id), particle_shader_sources(shape_id));
  }
  return programs;
}

TEST(TranslatedHlsl, UsesOnlyTheRegistersTheBackendBinds) {
  // Uniforms b0, grid texture t1, sampler s2, terms texture t3: the bind group's binding numbers.
  const std::regex register_use(R"(register\((\w+)\))");
  for (const auto& [name, sources] : every_program()) {
    for (std::string_view text : {hlsl(sources).vertex, hlsl(sources).fragment}) {
      const std::string s(text);
      int bound = 0;
      for (auto it = std::sregex_iterator(s.begin(), s.end(), register_use); it != std::sregex_iterator(); ++it) {
        const std::string slot = (*it)[1];
        EXPECT_TRUE(slot == "b0" || slot == "t1" || slot == "s2" || slot == "t3") << name << " binds " << slot;
        ++bound;
      }
      EXPECT_GT(bound, 0) << name << " declares no resources";
    }
  }
}

TEST(TranslatedHlsl, ParticleInputsAreTheInstanceFieldsByLocation) {
  // The input layout names attribute n TEXCOORDn; the type must take the format.
  // Each program knows its shape, so none reads the shape field (location 4;
  // Direct3D takes an input layout with elements the shader does not read).
  struct Input {
    const char* type;
    int location;
  };
  const std::array<Input, 7> inputs = {{{"float2", 0}, {"float", 1}, {"float", 2}, {"float4", 3},
                                        {"float", 5}, {"float", 6}, {"float", 7}}};
  for (std::uint32_t shape_id = 0; shape_id < shape::COUNT; ++shape_id) {
    const std::string text(hlsl(particle_shader_sources(shape_id)).vertex);
    for (const Input& input : inputs) {
      const std::regex declared(std::string(R"(\n\s*)") + input.type + R"(\s+\w+\s*:\s*TEXCOORD)" +
                                std::to_string(input.location) + ";");
      EXPECT_TRUE(std::regex_search(text, declared))
          << "shape " << shape_id << ": TEXCOORD" << input.location << " as " << input.type;
    }
  }
}

TEST(D3d11Renderer, SteadyFramesAllocateNothing) {
  ASSERT_TRUE(backend().adapter) << backend().error;
  log::Capture capture;  // the programs that do not compile under wine are logged once
  auto surface = create_offscreen_surface();
  GpuContext context{backend().instance, backend().adapter, backend().device.device,
                     backend().device.queue};
  auto renderer = create_layer_renderer(*context.adapter, *context.device, surface, 320, 180);
  ASSERT_TRUE(renderer.ok()) << renderer.error();

  FrameOutput frame;
  frame.pass = PASS_FROST;
  frame.params[0] = 1.0f;
  frame.occluders.push_back({0.0f, 150.0f, 320.0f, 30.0f});
  for (int i = 0; i < 300; ++i) {
    frame.instances.push_back(quad(static_cast<float>(i % 320), static_cast<float>(i % 180), 3.0f,
                                   {0.5f, 0.5f, 0.5f, 0.5f}));
  }
  frame.params[1] = 8.0f;  // cell size
  frame.grid_cols = 40;
  frame.grid_rows = 23;
  frame.grid.assign(40 * 23, 100);
  for (int i = 0; i < 3; ++i) render_layer(context, renderer.value(), 1.0f, 0.0f, frame, std::nullopt);

  ASSERT_TRUE(nivora::testing::allocation_counting_works());
  nivora::testing::CountAllocations counter;
  for (int i = 0; i < 300; ++i) {
    render_layer(context, renderer.value(), 1.0f, static_cast<float>(i) / 30.0f, frame, std::nullopt);
  }
  EXPECT_EQ(counter.count(), 0);
  EXPECT_FALSE(context.device_lost);
}

TEST(D3d11Renderer, LostDeviceIsReplacedOnceAndTheLayerFollows) {
  ASSERT_TRUE(backend().instance) << backend().error;
  // A context of its own, so the shared device stays usable for other tests.
  auto adapter = backend().instance->request_adapter({});
  ASSERT_TRUE(adapter.ok()) << adapter.error();
  auto device = adapter.value()->request_device({"nivora", {}});
  ASSERT_TRUE(device.ok()) << device.error();
  GpuContext context{backend().instance, adapter.value(), device.value().device, device.value().queue};
  auto surface = create_offscreen_surface();
  auto renderer = create_layer_renderer(*context.adapter, *context.device, surface, 64, 32);
  ASSERT_TRUE(renderer.ok()) << renderer.error();
  FrameOutput frame;
  frame.instances.push_back(quad(8.0f, 8.0f, 4.0f, {1.0f, 0.0f, 0.0f, 1.0f}));
  render_layer(context, renderer.value(), 1.0f, 0.0f, frame, std::nullopt);

  log::Capture capture;
  const auto lost_device = context.device;
  simulate_device_loss(*lost_device, DXGI_ERROR_DEVICE_RESET);
  for (int i = 0; i < 10; ++i) render_layer(context, renderer.value(), 1.0f, 0.0f, frame, std::nullopt);

  const auto lines = capture.lines();
  const auto count = [&](std::string_view text) {
    return std::count_if(lines.begin(), lines.end(),
                         [&](const std::string& line) { return line.find(text) != std::string::npos; });
  };
  EXPECT_EQ(count("dispositivo gráfico perdido"), 1) << ::testing::PrintToString(lines);
  EXPECT_EQ(count("dispositivo gráfico recriado"), 1) << ::testing::PrintToString(lines);
  EXPECT_NE(context.device, lost_device);
  EXPECT_FALSE(context.device_lost);
  EXPECT_TRUE(context.device->health().ok());
  EXPECT_EQ(renderer.value().device_generation, context.device_generation);
  EXPECT_EQ(surface->acquire().status, gpu::AcquireStatus::success);
}

}  // namespace
}  // namespace nivora::render::d3d11::test
