// Read-back presentation: the frame is drawn into a render target, copied back
// into memory and handed to the window system as pixels. One path for every
// backend that reads its frames back (OpenGL, Direct3D 11 without composition)
// and every window system that takes pixels (a Windows layered window, an X11
// shared-memory image); tests and tools read the same frames from memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "nivora/base/result.h"
#include "nivora/render/gpu.h"

namespace nivora::render {

// Memory a frame is read into: rows from the top of the frame, `row_bytes`
// apart, 4 bytes a pixel, premultiplied, in the byte order of the surface's
// format (B, G, R, A for bgra8_unorm).
struct FrameBuffer {
  std::span<std::uint8_t> bytes;
  std::size_t row_bytes = 0;
};

// The backend's half: a render target for the surface and the copy of its
// pixels into memory. One reader per surface; it may keep staging objects.
class FrameReader {
public:
  virtual ~FrameReader() = default;
  // A render target of the configured size and format on `device`.
  virtual gpu::Created<gpu::Texture> create_target(gpu::Device& device,
                                                   const gpu::SurfaceConfig& config) = 0;
  // Copies `target` (drawn and submitted) into `out`, whose rows hold at least
  // the target's width. Fails with ErrorCode::device_lost when the device went away.
  virtual Status read(gpu::Texture& target, FrameBuffer out) = 0;
};

// The window system's half: where the read-back pixels go.
class FrameSink {
public:
  virtual ~FrameSink() = default;
  // Memory for frames of width × height (made again when the size changes).
  virtual Result<FrameBuffer> resize(std::uint32_t width, std::uint32_t height) = 0;
  // Shows the frame now in the buffer: success, `outdated` when the window
  // refused it, `lost` when the window is gone.
  virtual gpu::PresentStatus show() = 0;
};

// A surface for a window that takes pixels: present() reads the frame into the
// sink's memory and shows it. Offers only premultiplied BGRA.
std::shared_ptr<gpu::Surface> create_readback_surface(std::unique_ptr<FrameReader> reader,
                                                      std::unique_ptr<FrameSink> sink);

// Frames the surfaces above have read back into memory since the process
// started: stays put while every window is drawn into by the GPU.
std::uint64_t window_frames_read_back();

// A surface without a window, for tests and tools: frames stay in the target
// until read_pixels copies the last one out (nothing is copied per frame).
class OffscreenSurface final : public gpu::Surface {
public:
  // Offers `format` only: the frames read back are in its byte order.
  OffscreenSurface(std::unique_ptr<FrameReader> reader, gpu::TextureFormat format);
  ~OffscreenSurface() override;

  gpu::SurfaceCapabilities capabilities(const gpu::Adapter& adapter) const override;
  Status configure(gpu::Device& device, const gpu::SurfaceConfig& config) override;
  gpu::SurfaceTexture acquire() override;
  gpu::PresentStatus present() override;

  // The last presented frame, rows from the top, packed, in the configured
  // format's byte order; empty when there is none.
  std::vector<std::uint8_t> read_pixels();
  std::uint32_t width() const;
  std::uint32_t height() const;

private:
  struct Target;
  std::unique_ptr<Target> target_;
  gpu::TextureFormat format_;
};

}  // namespace nivora::render
