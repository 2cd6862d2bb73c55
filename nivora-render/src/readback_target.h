// The render target of a read-back surface and its reader, shared by the
// window and the offscreen surfaces.
#pragma once

#include <memory>

#include "nivora/render/readback.h"

namespace nivora::render {

struct ReadbackTarget {
  std::unique_ptr<FrameReader> reader;
  gpu::Device* device = nullptr;  // the device of the last configure
  std::shared_ptr<gpu::Texture> texture;

  Status configure(gpu::Device& on, const gpu::SurfaceConfig& config);
  gpu::SurfaceTexture acquire() const;
  // The target read into `out`; the present status a failed read means.
  gpu::PresentStatus read_into(FrameBuffer out);
};

}  // namespace nivora::render
