#include "nivora/render/surface_choice.h"

#include <gtest/gtest.h>

#include <vector>

namespace nivora::render {
namespace {

using gpu::AlphaMode;
using gpu::TextureFormat;

struct FormatCase {
  const char* name;
  std::vector<TextureFormat> offered;
  std::optional<TextureFormat> chosen;
};

TEST(SurfaceChoice, FormatIsTheFirstPlainRgba8OrBgra8ElseTheFirstOffered) {
  const FormatCase cases[] = {
      {"sRGB BGRA first, plain BGRA later", {TextureFormat::bgra8_unorm_srgb, TextureFormat::bgra8_unorm},
       TextureFormat::bgra8_unorm},
      {"plain RGBA before plain BGRA", {TextureFormat::rgba16_float, TextureFormat::rgba8_unorm,
                                        TextureFormat::bgra8_unorm}, TextureFormat::rgba8_unorm},
      {"only sRGB formats", {TextureFormat::rgba8_unorm_srgb, TextureFormat::bgra8_unorm_srgb},
       TextureFormat::rgba8_unorm_srgb},
      {"neither eight-bit format", {TextureFormat::rgb10a2_unorm, TextureFormat::rgba16_float},
       TextureFormat::rgb10a2_unorm},
      {"nothing offered", {}, std::nullopt},
  };
  for (const FormatCase& c : cases) {
    EXPECT_EQ(choose_surface_format(c.offered), c.chosen) << c.name;
  }
}

struct AlphaCase {
  const char* name;
  std::vector<AlphaMode> offered;
  AlphaMode chosen;
  bool transparent;
};

TEST(SurfaceChoice, AlphaPrefersPremultipliedThenPostMultipliedElseFirstWithoutTransparency) {
  const AlphaCase cases[] = {
      {"premultiplied offered last", {AlphaMode::opaque, AlphaMode::postmultiplied,
                                      AlphaMode::premultiplied}, AlphaMode::premultiplied, true},
      {"post-multiplied only", {AlphaMode::opaque, AlphaMode::postmultiplied},
       AlphaMode::postmultiplied, true},
      {"opaque and inherit", {AlphaMode::opaque, AlphaMode::inherit}, AlphaMode::opaque, false},
      {"inherit first", {AlphaMode::inherit, AlphaMode::opaque}, AlphaMode::inherit, false},
  };
  for (const AlphaCase& c : cases) {
    const AlphaChoice choice = choose_alpha_mode(c.offered);
    EXPECT_EQ(choice.mode, c.chosen) << c.name;
    EXPECT_EQ(choice.transparent, c.transparent) << c.name;
  }
}

TEST(SurfaceChoice, AlphaModeListNamesEveryOfferedMode) {
  const std::vector<AlphaMode> modes = {AlphaMode::opaque, AlphaMode::inherit};
  EXPECT_EQ(alpha_mode_list(modes), "[Opaque, Inherit]");
}

}  // namespace
}  // namespace nivora::render
