// The read-back surface between a backend's reader and a window system's sink:
// what present() reports for each way the two can fail, and where the pixels go.
#include <gtest/gtest.h>

#include <cstring>

#include "nivora/render/readback.h"
#include "nivora/render/recording.h"

namespace nivora::render {
namespace {

// Fills every pixel with one byte value, or fails as told.
class FakeReader final : public FrameReader {
public:
  gpu::Created<gpu::Texture> create_target(gpu::Device& device, const gpu::SurfaceConfig& config) override {
    return device.create_texture({.label = "surface", .width = config.width, .height = config.height,
                                  .format = config.format});
  }
  Status read(gpu::Texture& target, FrameBuffer out) override {
    ++reads;
    if (!outcome.ok()) return outcome;
    for (std::uint32_t y = 0; y < target.height(); ++y) {
      std::memset(out.bytes.data() + y * out.row_bytes, value, std::size_t{target.width()} * 4);
    }
    return Done{};
  }
  Status outcome = Done{};
  std::uint8_t value = 0x5A;
  int reads = 0;
};

class FakeSink final : public FrameSink {
public:
  Result<FrameBuffer> resize(std::uint32_t width, std::uint32_t height) override {
    if (!refuse_resize.empty()) return fail(refuse_resize);
    // Rows padded like an X11 image's can be.
    row_bytes = std::size_t{width} * 4 + 8;
    memory.assign(row_bytes * height, 0);
    return FrameBuffer{memory, row_bytes};
  }
  gpu::PresentStatus show() override {
    ++shown;
    return status;
  }
  std::string refuse_resize;
  gpu::PresentStatus status = gpu::PresentStatus::success;
  std::vector<std::uint8_t> memory;
  std::size_t row_bytes = 0;
  int shown = 0;
};

class ReadbackSurface : public ::testing::Test {
protected:
  void SetUp() override {
    auto reader_owner = std::make_unique<FakeReader>();
    auto sink_owner = std::make_unique<FakeSink>();
    reader = reader_owner.get();
    sink = sink_owner.get();
    surface = create_readback_surface(std::move(reader_owner), std::move(sink_owner));
    config.width = 6;
    config.height = 3;
  }
  std::shared_ptr<recording::Journal> journal = std::make_shared<recording::Journal>();
  recording::Device device{journal};
  recording::Adapter adapter{journal};
  FakeReader* reader = nullptr;
  FakeSink* sink = nullptr;
  std::shared_ptr<gpu::Surface> surface;
  gpu::SurfaceConfig config;
};

TEST_F(ReadbackSurface, PresentReadsTheFrameIntoTheSinksOwnMemoryAndShowsIt) {
  ASSERT_TRUE(surface->configure(device, config).ok());
  ASSERT_EQ(surface->acquire().status, gpu::AcquireStatus::success);
  EXPECT_EQ(surface->present(), gpu::PresentStatus::success);
  EXPECT_EQ(sink->shown, 1);
  for (std::uint32_t y = 0; y < config.height; ++y) {
    const std::uint8_t* row = sink->memory.data() + y * sink->row_bytes;
    EXPECT_EQ(row[0], 0x5A);
    EXPECT_EQ(row[config.width * 4 - 1], 0x5A);
    EXPECT_EQ(row[config.width * 4], 0) << "the row padding is left alone";
  }
}

TEST_F(ReadbackSurface, OffersOnlyPremultipliedBgra) {
  const gpu::SurfaceCapabilities caps = surface->capabilities(adapter);
  EXPECT_EQ(caps.formats, std::vector{gpu::TextureFormat::bgra8_unorm});
  EXPECT_EQ(caps.alpha_modes, std::vector{gpu::AlphaMode::premultiplied});
}

TEST_F(ReadbackSurface, FailuresNeverReportAFrameAsShown) {
  struct Case {
    const char* what;
    Status read;
    gpu::PresentStatus sink;
    gpu::PresentStatus expected;
    int shown;
  };
  const Case cases[] = {
      {"the window refused the frame", Done{}, gpu::PresentStatus::outdated, gpu::PresentStatus::outdated, 1},
      {"the window is gone", Done{}, gpu::PresentStatus::lost, gpu::PresentStatus::lost, 1},
      {"the read failed", fail("mapa recusado"), gpu::PresentStatus::success, gpu::PresentStatus::outdated, 0},
      {"the device went away", fail("removido", ErrorCode::device_lost), gpu::PresentStatus::success,
       gpu::PresentStatus::device_lost, 0},
  };
  ASSERT_TRUE(surface->configure(device, config).ok());
  for (const Case& c : cases) {
    reader->outcome = c.read;
    sink->status = c.sink;
    sink->shown = 0;
    EXPECT_EQ(surface->present(), c.expected) << c.what;
    EXPECT_EQ(sink->shown, c.shown) << c.what;
  }
}

TEST_F(ReadbackSurface, UnconfiguredOrRefusedSurfaceIsOutdatedAndReadsNothing) {
  EXPECT_EQ(surface->acquire().status, gpu::AcquireStatus::outdated);
  EXPECT_EQ(surface->present(), gpu::PresentStatus::outdated);
  sink->refuse_resize = "sem memória partilhada";
  const Status configured = surface->configure(device, config);
  ASSERT_FALSE(configured.ok());
  EXPECT_EQ(configured.error(), "sem memória partilhada");
  EXPECT_EQ(surface->acquire().status, gpu::AcquireStatus::outdated);
  EXPECT_EQ(surface->present(), gpu::PresentStatus::outdated);
  EXPECT_EQ(reader->reads, 0);
}

TEST_F(ReadbackSurface, LostDeviceIsReportedAtAcquireAndConfigure) {
  ASSERT_TRUE(surface->configure(device, config).ok());
  device.lost_reason = "driver reiniciado";
  EXPECT_EQ(surface->acquire().status, gpu::AcquireStatus::device_lost);
  const Status configured = surface->configure(device, config);
  ASSERT_FALSE(configured.ok());
  EXPECT_EQ(configured.code(), ErrorCode::device_lost);
}

}  // namespace
}  // namespace nivora::render
