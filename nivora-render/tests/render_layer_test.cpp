#include <gtest/gtest.h>

#include "nivora/log.h"
#include "recording_fixture.h"

namespace nivora::render {
namespace {

TEST(GpuContext, RequestsALowPowerAdapterForTheSurfaceAndLogsIt) {
  log::Capture capture;
  auto journal = std::make_shared<recording::Journal>();
  recording::Surface surface(journal);
  auto context = create_gpu_context(std::make_shared<recording::Instance>(journal), surface);
  ASSERT_TRUE(context.ok()) << context.error();
  EXPECT_TRUE(journal->contains("request_adapter low_power 1 fallback 0 surface 1"));
  // Texture limits follow the adapter, not the down-level set.
  EXPECT_TRUE(journal->contains("request_device nivora max_texture_2d 16384"));
  EXPECT_TRUE(capture.contains("INFO nivora_render: GPU: recording adapter"));
}

TEST(GpuContext, RefusalsBecomeErrorTexts) {
  auto journal = std::make_shared<recording::Journal>();
  recording::Surface surface(journal);
  auto no_adapter = std::make_shared<recording::Instance>(journal);
  no_adapter->refuse_adapter = "nenhum";
  auto result = create_gpu_context(no_adapter, surface);
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error(), "sem adaptador gráfico: nenhum");

  auto no_device = std::make_shared<recording::Instance>(journal);
  no_device->refuse_device = "recusado";
  result = create_gpu_context(no_device, surface);
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error(), "sem dispositivo gráfico: recusado");
}

class LayerRendererCreation : public ::testing::Test {
protected:
  std::shared_ptr<recording::Journal> journal = std::make_shared<recording::Journal>();
  recording::Adapter adapter{journal};
  recording::Device device{journal};
  std::shared_ptr<recording::Surface> surface = std::make_shared<recording::Surface>(journal);
};

TEST_F(LayerRendererCreation, ConfiguresFifoAtLeastOnePixelAndLogsFormatAndAlpha) {
  log::Capture capture;
  surface->offered = {{gpu::TextureFormat::bgra8_unorm_srgb, gpu::TextureFormat::bgra8_unorm},
                      {gpu::AlphaMode::opaque, gpu::AlphaMode::postmultiplied}};
  auto created = create_layer_renderer(adapter, device, surface, 0, 720);
  ASSERT_TRUE(created.ok());
  EXPECT_EQ(surface->config.width, 1u);
  EXPECT_EQ(surface->config.height, 720u);
  EXPECT_EQ(surface->config.present_mode, gpu::PresentMode::fifo);
  EXPECT_EQ(surface->config.desired_maximum_frame_latency, 2u);
  EXPECT_TRUE(capture.contains("INFO nivora_render: superfície Bgra8Unorm, alpha PostMultiplied"));
  EXPECT_FALSE(capture.contains("WARN"));
  EXPECT_TRUE(journal->contains("create_buffer globals 1088"));
  EXPECT_TRUE(journal->contains("create_buffer particles 12288"));
  EXPECT_TRUE(journal->contains("create_texture grid 1x1 R8Unorm"));
  EXPECT_EQ(journal->count("create_render_pipeline"), 0u) << "pipelines wait for use";
}

TEST_F(LayerRendererCreation, LaterLayersShareTheDeviceWithoutASecondGpuLine) {
  log::Capture capture;
  auto second = std::make_shared<recording::Surface>(journal);
  ASSERT_TRUE(create_layer_renderer(adapter, device, surface, 64, 64).ok());
  ASSERT_TRUE(create_layer_renderer(adapter, device, second, 32, 32).ok());
  EXPECT_EQ(journal->count("request_"), 0u);
  EXPECT_FALSE(capture.contains("GPU:"));
  EXPECT_EQ(second->config.width, 32u);
}

TEST_F(LayerRendererCreation, SurfaceWithoutFormatsFails) {
  surface->offered = {{}, {gpu::AlphaMode::premultiplied}};
  auto created = create_layer_renderer(adapter, device, surface, 64, 64);
  ASSERT_FALSE(created.ok());
  EXPECT_EQ(created.error(), "superfície incompatível com o adaptador");
}

TEST_F(LayerRendererCreation, OpaqueOnlySurfaceWarnsAndStillRenders) {
  log::Capture capture;
  surface->offered = {{gpu::TextureFormat::rgba8_unorm}, {gpu::AlphaMode::opaque, gpu::AlphaMode::inherit}};
  auto created = create_layer_renderer(adapter, device, surface, 64, 64);
  ASSERT_TRUE(created.ok());
  EXPECT_TRUE(capture.contains(
      "WARN nivora_render: a superfície não suporta transparência: [Opaque, Inherit]"));
  EXPECT_EQ(surface->config.alpha_mode, gpu::AlphaMode::opaque);
}

using RenderLayer = RecordingRenderer;

TEST_F(RenderLayer, OutdatedOrLostSurfaceIsConfiguredAgainAndTheFrameSkipped) {
  for (auto status : {gpu::AcquireStatus::outdated, gpu::AcquireStatus::lost}) {
    journal->calls.clear();
    surface->next_statuses = {status};
    render(frame_with_instances(2));
    EXPECT_TRUE(journal->contains("configure 256x256 Bgra8Unorm PreMultiplied"));
    EXPECT_EQ(journal->count("begin_render_pass"), 0u);
    EXPECT_EQ(journal->count("present"), 0u);
  }
  journal->calls.clear();
  render(frame_with_instances(2));
  EXPECT_TRUE(journal->contains("draw 4 2 0 0"));
  EXPECT_EQ(journal->calls.back(), "present");
}

TEST_F(RenderLayer, OtherAcquireFailuresSkipTheFrameWithADebugLine) {
  log::Capture capture;
  surface->next_statuses = {gpu::AcquireStatus::timeout, gpu::AcquireStatus::occluded,
                            gpu::AcquireStatus::validation_error};
  for (int i = 0; i < 3; ++i) {
    render(FrameOutput{});
  }
  EXPECT_EQ(journal->count("begin_render_pass"), 0u);
  EXPECT_EQ(journal->count("configure"), 0u);
  EXPECT_TRUE(capture.contains("DEBUG nivora_render: quadro saltado: Timeout"));
  EXPECT_TRUE(capture.contains("DEBUG nivora_render: quadro saltado: Occluded"));
  EXPECT_TRUE(capture.contains("DEBUG nivora_render: quadro saltado: Validation"));
}

TEST_F(RenderLayer, SuboptimalStillDrawsAndTheFrameSizeDefaultsToTheConfiguredSize) {
  surface->next_statuses = {gpu::AcquireStatus::suboptimal};
  render(FrameOutput{});
  EXPECT_TRUE(journal->contains("set_viewport 0 0 256 256 0 1"));
  EXPECT_EQ(journal->calls.back(), "present");

  journal->calls.clear();
  render(FrameOutput{}, FrameSize{100, 50});
  EXPECT_TRUE(journal->contains("set_viewport 0 0 100 50 0 1"));
}

}  // namespace
}  // namespace nivora::render
