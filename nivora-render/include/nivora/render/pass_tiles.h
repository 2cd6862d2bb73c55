// Where a full-screen pass can change a pixel, so that the rest of the layer is
// never rasterised: a software rasteriser (llvmpipe, WARP) spends most of a
// frame running the pass's program, also for pixels that end transparent.
//
// The layer is cut into square tiles. A tile is left out when an occluder hides
// all of it, or when the pass's own data says it draws nothing there (frost
// without ice, mist without fog, above the tide's water and sand, the aurora's
// lower part away from window tops). Each tile kept also says which occluders
// and which window rectangles come near it, so the program walks only those.
// Neighbouring tiles of one row with the same lists become one rectangle.
#pragma once

#include <cstdint>
#include <vector>

#include "nivora/core/frame.h"
#include "nivora/render/gpu.h"

namespace nivora::render {

inline constexpr std::uint32_t PASS_TILE_PIXELS = 32;

// One instance of a full-screen pass: a rectangle in layer pixels, and bit k set
// for occluder k (FrameOutput::occluders) and rect k (FrameOutput::rects) when it
// may touch some pixel of the rectangle.
struct PassTile {
  float x = 0.0f;
  float y = 0.0f;
  float width = 0.0f;
  float height = 0.0f;
  std::uint32_t occluders = 0;
  std::uint32_t rects = 0;
};

// Fills `tiles` (emptied first; its storage is reused) with the rectangles the
// frame's full-screen pass draws on a width × height layer at `scale`; nothing
// for a frame without a pass. Data a pass cannot be judged by (a grid that does
// not match its dimensions, a cell size that is not positive) keeps every tile
// no occluder hides.
void plan_pass_tiles(const FrameOutput& frame, std::uint32_t width, std::uint32_t height, float scale,
                     std::vector<PassTile>& tiles);

// PassTile as the full-screen programs' per-instance vertex buffer.
gpu::InstanceBufferLayout pass_tile_layout();

}  // namespace nivora::render
