// How the renderer copes when the GPU refuses: pipelines that do not compile,
// buffers that cannot grow, devices that are lost.
#include <gtest/gtest.h>

#include "nivora/log.h"
#include "recording_fixture.h"

namespace nivora::render {
namespace {

FrameOutput frost_with_instances(std::size_t n) {
  FrameOutput frame = frame_with_instances(n);
  frame.pass = PASS_FROST;
  return frame;
}

TEST(FailedPipelines, ParticlePipelineThatDoesNotCompileLeavesALayerThatStillClearsAndDrawsPasses) {
  log::Capture capture;
  auto journal = std::make_shared<recording::Journal>();
  recording::Adapter adapter(journal);
  recording::Device device(journal);
  recording::Queue queue(journal);
  device.refuse_pipeline_entry = "vs_main";
  auto surface = std::make_shared<recording::Surface>(journal);
  auto created = create_layer_renderer(adapter, device, surface, 64, 64);
  ASSERT_TRUE(created.ok()) << created.error();

  auto target = device.create_view(device.create_texture({.label = "t", .width = 64, .height = 64}).value());
  for (int frame = 0; frame < 3; ++frame) {
    journal->calls.clear();
    encode_frame(created.value(), device, queue, target.value(), 64, 64, 1.0f, 0.0f,
                 frost_with_instances(5));
    EXPECT_TRUE(journal->contains("set_pipeline vs_tiles"));
    EXPECT_EQ(journal->count("draw 4"), 1u) << "the pass over the layer's one tile, no particles";
    EXPECT_EQ(journal->count("create_render_pipeline nivora pipeline vs_main"), frame == 0 ? 1u : 0u)
        << "a failed pipeline is not compiled again";
    EXPECT_EQ(journal->calls.back(), "submit");
  }
  std::size_t errors = 0;
  for (const std::string& line : capture.lines()) {
    if (line.find("não criado") != std::string::npos) ++errors;
  }
  EXPECT_EQ(errors, 1u);
  EXPECT_TRUE(capture.contains(
      "ERROR nivora_render: pipeline partículas da forma 0 não criado, os seus desenhos são saltados: "
      "entrada vs_main recusada"));
}

using FailedPassPipeline = RecordingRenderer;

TEST_F(FailedPassPipeline, IsTriedOnceLoggedOnceAndItsDrawSkippedWhileParticlesDraw) {
  log::Capture capture;
  device->refuse_pipeline_entry = "vs_tiles";
  for (int frame = 0; frame < 3; ++frame) encode(frost_with_instances(7));
  std::size_t errors = 0;
  for (const std::string& line : capture.lines()) {
    if (line.find("pipeline geada não criado") != std::string::npos) ++errors;
  }
  EXPECT_EQ(errors, 1u);
  EXPECT_EQ(journal->count("create_render_pipeline"), 0u) << "the last frame compiled nothing";
  EXPECT_EQ(journal->count("draw"), 1u);
  EXPECT_TRUE(journal->contains("draw 4 7 0 0"));
}

TEST_F(FailedPassPipeline, ModulesAreGivenEveryLanguageTheRendererHas) {
  encode(frost_with_instances(0));
  EXPECT_TRUE(journal->contains("create_shader_module nivora shader 2 languages"));
}

using RefusedGrowth = RecordingRenderer;

TEST_F(RefusedGrowth, InstanceBufferThatCannotGrowKeepsTheOldOneAndDrawsWhatFits) {
  log::Capture capture;
  device->max_buffer_size = 256 * 48;
  for (int frame = 0; frame < 3; ++frame) encode(frame_with_instances(300));
  EXPECT_EQ(renderer.instance_capacity, 256u);
  EXPECT_TRUE(journal->contains("write_buffer particles 0 12288"));
  EXPECT_TRUE(journal->contains("draw 4 256 0 0"));
  EXPECT_FALSE(journal->contains("error: write past the end of particles"));
  const auto warnings = [&] {
    std::size_t n = 0;
    for (const std::string& line : capture.lines()) n += line.starts_with("WARN nivora_render: buffer de 512") ? 1 : 0;
    return n;
  };
  EXPECT_EQ(warnings(), 1u) << "every frame asks again; the refusal is said once";

  // Once a buffer is had, a later refusal is news again.
  device->max_buffer_size = 512 * 48;
  encode(frame_with_instances(300));
  EXPECT_EQ(renderer.instance_capacity, 512u);
  encode(frame_with_instances(600));
  EXPECT_EQ(warnings(), 1u);
  EXPECT_TRUE(capture.contains("WARN nivora_render: buffer de 1024 partículas não criado"));
}

TEST_F(RefusedGrowth, GridTextureThatCannotBeCreatedKeepsThePreviousGridBoundAndTriesAgain) {
  log::Capture capture;
  encode(frame_with_grid(8, 4, 32));
  device->max_texture_dimension = 8;
  encode(frame_with_grid(16, 4, 64));
  EXPECT_GE(journal->find("set_bind_group 0 grid 8x4 "), 0);
  EXPECT_EQ(journal->count("write_texture"), 0u) << "no upload of a grid the texture does not fit";
  EXPECT_TRUE(capture.contains("WARN nivora_render: grelha 16x4 não criada: textura grande demais"));

  device->max_texture_dimension = 16;
  encode(frame_with_grid(16, 4, 64));
  EXPECT_GE(journal->find("set_bind_group 0 grid 16x4 "), 0);
}

// A layer on a context whose device is lost in the middle of the run.
using DeviceLoss = RecordingRenderer;

TEST_F(DeviceLoss, IsLoggedOnceFramesAreSkippedAndTheLayerDrawsAgainOnANewDevice) {
  log::Capture capture;
  render(frame_with_instances(3));
  ASSERT_TRUE(journal->contains("draw 4 3 0 0"));

  device->lost_reason = "driver reiniciado";
  adapter->refuse_device = "ainda sem GPU";
  instance->refuse_adapter = "ainda sem GPU";
  journal->calls.clear();
  for (int frame = 0; frame < 5; ++frame) render(frame_with_instances(3));
  EXPECT_EQ(journal->count("begin_render_pass"), 0u);
  EXPECT_EQ(journal->count("present"), 0u);
  EXPECT_EQ(journal->count("request_device"), 1u) << "retries wait some frames";
  std::size_t warnings = 0;
  for (const std::string& line : capture.lines()) {
    if (line.find("dispositivo gráfico perdido") != std::string::npos) ++warnings;
  }
  EXPECT_EQ(warnings, 1u);
  EXPECT_TRUE(capture.contains("WARN nivora_render: dispositivo gráfico perdido: driver reiniciado"));

  adapter->refuse_device.clear();
  context.recovery_wait = 0;  // as if the retry frames had passed
  journal->calls.clear();
  render(frame_with_instances(3));
  EXPECT_NE(context.device.get(), device.get());
  EXPECT_FALSE(context.device_lost);
  // Surface and every resource again, on the new device, then the frame.
  EXPECT_TRUE(journal->contains("configure 256x256 Bgra8Unorm PreMultiplied"));
  EXPECT_TRUE(journal->contains("create_buffer globals 1088"));
  EXPECT_TRUE(journal->contains("create_render_pipeline nivora pipeline vs_main Bgra8Unorm"));
  EXPECT_TRUE(journal->contains("draw 4 3 0 0"));
  EXPECT_EQ(journal->calls.back(), "present");
  EXPECT_TRUE(capture.contains("INFO nivora_render: dispositivo gráfico recriado"));
}

TEST_F(DeviceLoss, ReportedByPresentRecoversOnTheNextFrameAndEveryLayerRebuilds) {
  auto second_surface = std::make_shared<recording::Surface>(journal);
  auto second = create_layer_renderer(*adapter, *device, second_surface, 32, 32);
  ASSERT_TRUE(second.ok());
  surface->next_present_statuses = {gpu::PresentStatus::device_lost};
  render(frame_with_instances(1));
  EXPECT_TRUE(context.device_lost);

  journal->calls.clear();
  render(frame_with_instances(1));
  render_layer(context, second.value(), 1.0f, 0.0f, frame_with_instances(2), std::nullopt);
  EXPECT_EQ(journal->count("request_device"), 1u) << "one new device for all layers";
  EXPECT_TRUE(journal->contains("configure 32x32 Bgra8Unorm PreMultiplied"));
  EXPECT_TRUE(journal->contains("draw 4 1 0 0"));
  EXPECT_TRUE(journal->contains("draw 4 2 0 0"));
}

TEST_F(DeviceLoss, AdapterThatIsGoneTooIsReplacedByANewOne) {
  device->lost_reason = "GPU removida";
  adapter->refuse_device = "adaptador removido";
  render(frame_with_instances(1));
  EXPECT_TRUE(journal->contains("request_adapter low_power 1 fallback 0 surface 1"));
  EXPECT_NE(context.adapter.get(), adapter.get());
  EXPECT_FALSE(context.device_lost);
}

TEST_F(DeviceLoss, AcquireOnALostDeviceSkipsTheFrameWithoutConfiguringTheOldDevice) {
  device->lost_reason = "reset";
  adapter->refuse_device = "não";
  instance->refuse_adapter = "não";
  journal->calls.clear();
  render(frame_with_instances(1));
  EXPECT_EQ(journal->count("acquire"), 0u);
  EXPECT_EQ(journal->count("configure"), 0u);
}

TEST_F(DeviceLoss, LayerAddedAfterARecoveryIsNotBuiltTwice) {
  device->lost_reason = "reset";
  render(frame_with_instances(1));
  ASSERT_FALSE(context.device_lost);

  auto later_surface = std::make_shared<recording::Surface>(journal);
  auto later = create_layer_renderer(context, later_surface, 64, 64);
  ASSERT_TRUE(later.ok()) << later.error();
  journal->calls.clear();
  render_layer(context, later.value(), 1.0f, 0.0f, frame_with_instances(2), std::nullopt);
  EXPECT_EQ(journal->count("configure"), 0u);
  EXPECT_EQ(journal->count("create_buffer globals"), 0u);
  EXPECT_TRUE(journal->contains("draw 4 2 0 0"));
}

}  // namespace
}  // namespace nivora::render
