// Command-line options of nivora-preview.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "desktop.h"
#include "nivora/base/result.h"
#include "nivora/core/effect.h"

namespace nivora::preview {

struct Options {
  EffectKind effect = EffectKind::frost;
  std::uint32_t width = 640;
  std::uint32_t height = 360;
  float scale = 1.0f;
  float seconds = 4.0f;
  std::uint32_t every = 15;  // write every n-th frame (frames are 1/30 s apart)
  std::string out_dir = "preview";
  bool raw = false;          // also write the premultiplied layer alone
  std::uint64_t seed = 1;
  float intensity = 1.0f;
  TaskbarLayout layout = TaskbarLayout::bottom;
  bool help = false;
};

// Parses argv[1..]; an error text names the offending option.
nivora::Result<Options> parse_options(const std::vector<std::string>& args);

extern const char* const USAGE;

}  // namespace nivora::preview
