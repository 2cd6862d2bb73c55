/*
 * Provides surfaces that render into a texture which a FrameReader then copies out to the CPU.
 * ReadbackTarget holds the reader, the texture and the device of the last configure, and serves
 * both surfaces. The window surface also owns a FrameSink: configure sizes the sink's buffer, and
 * present reads the texture into that buffer, counts the frame and shows it. OffscreenSurface
 * keeps the texture until read_pixels copies it on demand. Configure has to come first, because
 * without a texture every acquire and present reports outdated.
 */
#include <atomic>

#include "nivora/log.h"
#include "nivora/render/renderer.h"
#include "readback_target.h"

namespace nivora::render {

// The old texture is dropped and the device is stored before any check, so after a failed
// configure acquire reports outdated instead of handing out the previous texture.
Status ReadbackTarget::configure(gpu::Device& on, const gpu::SurfaceConfig& config) {
  texture.reset();
  device = &on;
  if (auto health = on.health(); !health.ok()) return health;
  auto created = reader->create_target(on, config);
  if (!created.ok()) return created.failure();
  texture = std::move(created.value());
  return Done{};
}

// The order of checks matters: `device` is dereferenced only once a texture exists, and configure
// sets `device` before it creates any texture.
gpu::SurfaceTexture ReadbackTarget::acquire() const {
  if (!texture) return {gpu::AcquireStatus::outdated, nullptr};
  if (!device->health().ok()) return {gpu::AcquireStatus::device_lost, nullptr};
  return {gpu::AcquireStatus::success, texture};
}

// A device_lost read stays device_lost; any other read failure is logged at debug level and
// reported as outdated.
gpu::PresentStatus ReadbackTarget::read_into(FrameBuffer out) {
  if (!texture) return gpu::PresentStatus::outdated;
  const Status read = reader->read(*texture, out);
  if (read.ok()) return gpu::PresentStatus::success;
  if (read.code() == ErrorCode::device_lost) return gpu::PresentStatus::device_lost;
  log::debug(LOG_TARGET, "quadro não lido: {}", read.error());
  return gpu::PresentStatus::outdated;
}

namespace {

// Incremented after each successful read by any window surface, whatever the sink's show then
// returns; relaxed ordering is enough for a plain tally.
std::atomic<std::uint64_t> frames_read_back{0};

class ReadbackSurface final : public gpu::Surface {
public:
  ReadbackSurface(std::unique_ptr<FrameReader> reader, std::unique_ptr<FrameSink> sink)
      : sink_(std::move(sink)) {
    target_.reader = std::move(reader);
  }

  // Windows that take pixels take premultiplied BGRA.
  gpu::SurfaceCapabilities capabilities(const gpu::Adapter&) const override {
    return {{gpu::TextureFormat::bgra8_unorm}, {gpu::AlphaMode::premultiplied}};
  }

  // buffer_ is cleared first, so a failure at either step leaves no stale buffer; if the sink
  // cannot resize, the texture is dropped too, and acquire then reports outdated.
  Status configure(gpu::Device& device, const gpu::SurfaceConfig& config) override {
    buffer_ = {};
    if (auto configured = target_.configure(device, config); !configured.ok()) return configured;
    auto buffer = sink_->resize(config.width, config.height);
    if (!buffer.ok()) {
      target_.texture.reset();
      return buffer.failure();
    }
    buffer_ = buffer.value();
    return Done{};
  }

  gpu::SurfaceTexture acquire() override { return target_.acquire(); }

  gpu::PresentStatus present() override {
    const gpu::PresentStatus read = target_.read_into(buffer_);
    if (read != gpu::PresentStatus::success) return read;
    frames_read_back.fetch_add(1, std::memory_order_relaxed);
    return sink_->show();
  }

private:
  ReadbackTarget target_;
  std::unique_ptr<FrameSink> sink_;
  FrameBuffer buffer_;
};

}  // namespace

std::shared_ptr<gpu::Surface> create_readback_surface(std::unique_ptr<FrameReader> reader,
                                                      std::unique_ptr<FrameSink> sink) {
  return std::make_shared<ReadbackSurface>(std::move(reader), std::move(sink));
}

std::uint64_t window_frames_read_back() { return frames_read_back.load(std::memory_order_relaxed); }

// Defined here so that the header needs only a declaration; the destructor below is defaulted in
// this file, where Target is complete, so that the unique_ptr can delete it.
struct OffscreenSurface::Target : ReadbackTarget {};

OffscreenSurface::OffscreenSurface(std::unique_ptr<FrameReader> reader, gpu::TextureFormat format)
    : target_(std::make_unique<Target>()), format_(format) {
  target_->reader = std::move(reader);
}

OffscreenSurface::~OffscreenSurface() = default;

gpu::SurfaceCapabilities OffscreenSurface::capabilities(const gpu::Adapter&) const {
  return {{format_}, {gpu::AlphaMode::premultiplied}};
}

Status OffscreenSurface::configure(gpu::Device& device, const gpu::SurfaceConfig& config) {
  return target_->configure(device, config);
}

gpu::SurfaceTexture OffscreenSurface::acquire() { return target_->acquire(); }

// Nothing is copied here; pixels leave the texture only through read_pixels.
gpu::PresentStatus OffscreenSurface::present() {
  if (!target_->texture) return gpu::PresentStatus::outdated;
  if (!target_->device->health().ok()) return gpu::PresentStatus::device_lost;
  return gpu::PresentStatus::success;
}

// Rows are packed at 4 bytes a texel, so a 3 × 2 texture gives 12-byte rows and 24 bytes in all.
// An empty result means there was no texture or the read failed, and a failed read is logged as a
// warning.
std::vector<std::uint8_t> OffscreenSurface::read_pixels() {
  if (!target_->texture) return {};
  const std::size_t row_bytes = std::size_t{width()} * 4;
  std::vector<std::uint8_t> pixels(row_bytes * height());
  if (const Status read = target_->reader->read(*target_->texture, {pixels, row_bytes}); !read.ok()) {
    log::warn(LOG_TARGET, "quadro não lido: {}", read.error());
    return {};
  }
  return pixels;
}

// Zero until a configure has succeeded, and again after a configure fails.
std::uint32_t OffscreenSurface::width() const {
  return target_->texture ? target_->texture->width() : 0;
}

std::uint32_t OffscreenSurface::height() const {
  return target_->texture ? target_->texture->height() : 0;
}

}  // namespace nivora::render
