// The gallery: every effect on the program's real layout (a bottom taskbar whose
// top is the floor) on a 1× and a 2× screen, at a few moments of its life.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "desktop.h"
#include "nivora/base/result.h"
#include "studio.h"

namespace nivora::preview {

struct GalleryScreen {
  const char* name;
  std::uint32_t width;  // physical pixels
  std::uint32_t height;
  float scale;
};

// A common laptop screen, and the same desktop on a 2× screen.
inline constexpr std::array<GalleryScreen, 2> GALLERY_SCREENS{{{"1x", 1366, 768, 1.0f}, {"2x", 2732, 1536, 2.0f}}};
// Seconds after the effect starts: freshly opened, settled, and grown (meadow, beach life).
inline constexpr std::array<double, 3> GALLERY_MOMENTS{10.0, 60.0, 300.0};
inline constexpr std::array<EffectKind, 5> GALLERY_EFFECTS{EffectKind::frost, EffectKind::aurora,
                                                          EffectKind::dandelions, EffectKind::tide, EffectKind::mist};

struct Shot {
  EffectKind effect = EffectKind::frost;
  GalleryScreen screen{};
  double seconds = 0.0;
  Scene scene;                       // the layer's scene at that moment
  std::vector<std::uint8_t> layer;   // premultiplied RGBA of the whole monitor
  Picture seen;                      // the layer over the desktop
};

// Plays the effect on the screen's layout and hands over a shot at each moment
// (ascending). The special action is called a few seconds before each moment, so
// the animal or boat it sends is on screen.
Status shoot_effect(Studio& studio, EffectKind effect, const GalleryScreen& screen, std::span<const double> moments,
                    const std::function<Status(const Shot&)>& take);

}  // namespace nivora::preview
