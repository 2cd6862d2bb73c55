// The frames the golden-image and shader-translation tests draw: every effect
// played over the preview's scripted desktop at a fixed seed, and hand-made
// frames among occluders that are awkward for the shaders.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "nivora/core/effect.h"

namespace nivora::render {

struct ScriptedFrame {
  std::string name;  // "<effect>_<tenths of a second>", the golden image's stem
  FrameOutput frame;
  float scale = 1.0f;
  float time = 0.0f;  // shader time
};

// The frames kept from one effect's script on a square layer of `size` pixels.
std::vector<ScriptedFrame> scripted_frames(EffectKind kind, std::uint32_t size);

// Frost and every particle shape among overlapping, inverted and empty
// occluders and more than a layer lets through, at several radii, scales and
// times, on a layer of 256 × 256 pixels.
std::vector<ScriptedFrame> awkward_occluder_frames();

}  // namespace nivora::render
