// The Direct3D 11 device beyond single frames: shader compilation, steady
// frames, and a device that is lost mid-run.
#include <array>

#include "allocation_counter.h"
#include "d3d11_fixture.h"
#include "nivora/log.h"
#include "test_shaders.h"

namespace nivora::render::d3d11::test {
namespace {

constexpr Rgba OPAQUE_RED{1.0f, 0.0f, 0.0f, 1.0f};

TEST_F(D3d11Target, ShaderModulesNeedHlslThatCompiles) {
  const std::array<gpu::ShaderSource, 1> glsl_only = {
      gpu::ShaderSource{gpu::ShaderLanguage::glsl330, "void main() {}", "void main() {}"}};
  auto refused = device().create_shader_module({"test", glsl_only});
  ASSERT_FALSE(refused.ok());
  EXPECT_NE(refused.error().find("HLSL"), std::string::npos) << refused.error();

  const std::array<gpu::ShaderSource, 1> broken = {
      gpu::ShaderSource{gpu::ShaderLanguage::hlsl50, FULL_VERTEX, "float4 main() : SV_Target0 { return nope; }"}};
  auto failed = device().create_shader_module({"test", broken});
  ASSERT_FALSE(failed.ok());
  // The compiler's own message reaches the caller.
  EXPECT_NE(failed.error().find("D3DCompile ps_5_0"), std::string::npos) << failed.error();

  // The GLSL text is skipped when an HLSL one comes later in the list.
  const std::array<gpu::ShaderSource, 2> both = {
      gpu::ShaderSource{gpu::ShaderLanguage::glsl330, "not hlsl", "not hlsl"},
      gpu::ShaderSource{gpu::ShaderLanguage::hlsl50, FULL_VERTEX, FULL_PIXEL}};
  auto module = device().create_shader_module({"test", both});
  EXPECT_TRUE(module.ok()) << (module.ok() ? "" : module.error());
}

TEST_F(D3d11Target, EachTextIsCompiledOncePerProcess) {
  ShaderCompiler& compiler = *backend().compiler;
  auto first = compiler.compile(QUAD_PIXEL, ShaderStage::pixel);
  auto again = compiler.compile(std::string(QUAD_PIXEL), ShaderStage::pixel);
  ASSERT_TRUE(first.ok() && again.ok());
  EXPECT_EQ(first.value().Get(), again.value().Get());
  // The same text for another stage is another program.
  auto as_vertex = compiler.compile(QUAD_PIXEL, ShaderStage::vertex);
  EXPECT_FALSE(as_vertex.ok() && as_vertex.value().Get() == first.value().Get());
}

TEST_F(D3d11Target, SteadyFramesAllocateNothing) {
  const std::vector<Instance> instances = {quad(8.0f, 8.0f, 4.0f, OPAQUE_RED)};
  ASSERT_TRUE(nivora::testing::allocation_counting_works());
  draw(instances, true);  // first use of the encoder and pass objects
  nivora::testing::CountAllocations counter;
  for (int frame = 0; frame < 300; ++frame) draw(instances, true);
  EXPECT_EQ(counter.count(), 0);
  EXPECT_EQ(at(8, 8), (Bgra{0, 0, 255, 255}));
}

TEST_F(D3d11Target, QueueReportsTheGpuTimeOfFinishedFrames) {
  const std::vector<Instance> instances = {quad(8.0f, 8.0f, 4.0f, OPAQUE_RED)};
  (void)queue().take_gpu_time();  // what earlier tests drew
  // Results are read without waiting; a read-back finishes the frame, and the
  // runtime may still take a few frames to hand the result over.
  std::optional<std::chrono::nanoseconds> measured;
  for (int frame = 0; frame < 30 && !measured; ++frame) {
    draw(instances, true);
    (void)at(0, 0);
    measured = queue().take_gpu_time();
  }
  ASSERT_TRUE(measured);
  EXPECT_GT(measured->count(), 0);
}

TEST_F(D3d11Target, LostDeviceIsReportedAndANewDeviceDrawsAgain) {
  // A device of its own: the shared one must stay usable for the other tests.
  auto adapter = backend().instance->request_adapter({});
  ASSERT_TRUE(adapter.ok()) << adapter.error();
  auto created = adapter.value()->request_device({"nivora", {}});
  ASSERT_TRUE(created.ok()) << created.error();
  device_ = created.value().device;
  queue_ = created.value().queue;
  build(*device_);
  draw({quad(8.0f, 8.0f, 4.0f, OPAQUE_RED)});
  ASSERT_TRUE(device().health().ok());

  simulate_device_loss(device(), DXGI_ERROR_DEVICE_REMOVED);
  const Status health = device().health();
  ASSERT_FALSE(health.ok());
  EXPECT_EQ(health.code(), ErrorCode::device_lost);
  EXPECT_NE(health.error().find("0x887A0005"), std::string::npos) << health.error();
  EXPECT_EQ(surface_->acquire().status, gpu::AcquireStatus::device_lost);
  gpu::SurfaceConfig config;
  config.width = WIDTH;
  config.height = HEIGHT;
  EXPECT_FALSE(surface_->configure(device(), config).ok());

  // What the renderer does on loss: the same adapter asked again for a device
  // gives a new one, and every object is made again.
  auto fresh = adapter.value()->request_device({"nivora", {}});
  ASSERT_TRUE(fresh.ok()) << fresh.error();
  EXPECT_NE(fresh.value().device, device_);
  device_ = fresh.value().device;
  queue_ = fresh.value().queue;
  build(*device_);
  EXPECT_TRUE(device().health().ok());
  draw({quad(20.0f, 8.0f, 4.0f, OPAQUE_RED)});
  EXPECT_EQ(at(20, 8), (Bgra{0, 0, 255, 255}));
  EXPECT_EQ(at(8, 8), Bgra{});
}

TEST_F(D3d11Target, AdapterDescribesItselfAndAcceptsLargeTextures) {
  const std::string info = backend().adapter->info();
  EXPECT_NE(info.find("Direct3D 11"), std::string::npos) << info;
  // A 4K monitor needs more than the conservative 2048 pixels.
  EXPECT_GE(backend().adapter->limits().max_texture_dimension_2d, 3840u);
}

}  // namespace
}  // namespace nivora::render::d3d11::test
