// What a person looks for in the gallery's pictures, checked on the same shots:
// the floor where the program puts it, life along it, fog gathered on windows,
// nothing drawn inside windows and nothing below the floor.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <memory>
#include <string>
#include <vector>

#include "gallery.h"
#include "shared_studio.h"
#include "nivora/core/geom.h"

namespace nivora::preview {
namespace {

Studio* studio() { return shared_studio(); }

struct Rgba {
  int r, g, b, a;
};

Rgba pixel(const Shot& shot, std::uint32_t x, std::uint32_t y) {
  const std::size_t i = (std::size_t{y} * shot.screen.width + x) * 4;
  return {shot.layer[i], shot.layer[i + 1], shot.layer[i + 2], shot.layer[i + 3]};
}

// Share of the layer's columns in which `hit` holds for some pixel of rows [y0, y1).
template <typename Hit>
float columns_with(const Shot& shot, std::uint32_t y0, std::uint32_t y1, Hit hit) {
  int found = 0;
  for (std::uint32_t x = 0; x < shot.screen.width; ++x) {
    for (std::uint32_t y = y0; y < y1; ++y) {
      if (!hit(pixel(shot, x, y))) continue;
      ++found;
      break;
    }
  }
  return static_cast<float>(found) / static_cast<float>(shot.screen.width);
}

// Things that rest on a window's top edge or hang from its bottom edge are drawn
// in front of the windows behind it: within this many logical pixels above its top
// (snow, seeds, mushrooms) or below its bottom (icicles, spiders); what rests on an
// edge overlaps it by a pixel or two, more where the rounded corners drop.
constexpr float RESTING_REACH = 45.0f;
constexpr float HANGING_REACH = 130.0f;
constexpr float EDGE_OVERLAP = 3.0f;

bool near_an_edge_in_front(const Shot& shot, std::size_t k, float x, float y) {
  const float s = shot.scene.scale;
  for (std::size_t j = 0; j < k; ++j) {
    const SceneWindow& f = shot.scene.windows[j];
    if (x < f.x || x > f.x + f.w) continue;
    if (y >= f.y - RESTING_REACH * s && y <= f.y + EDGE_OVERLAP * s) return true;
    if (y >= f.y + f.h - EDGE_OVERLAP * s && y <= f.y + f.h + HANGING_REACH * s) return true;
  }
  return false;
}

// Pixels drawn inside a window, a few pixels in from its rounded outline, other than
// what rests on or hangs from the edges of windows in front of it.
int drawn_inside_windows(const Shot& shot) {
  const float inset = 4.0f * shot.scene.scale;
  int drawn = 0;
  for (std::size_t k = 0; k < shot.scene.windows.size(); ++k) {
    const SceneWindow& w = shot.scene.windows[k];
    const auto x0 = static_cast<std::uint32_t>(std::max(w.x, 0.0f));
    const auto y0 = static_cast<std::uint32_t>(std::max(w.y, 0.0f));
    const auto x1 = static_cast<std::uint32_t>(std::clamp(w.x + w.w, 0.0f, shot.scene.width));
    const auto y1 = static_cast<std::uint32_t>(std::clamp(w.y + w.h, 0.0f, shot.scene.height));
    for (std::uint32_t y = y0; y < y1; ++y) {
      for (std::uint32_t x = x0; x < x1; ++x) {
        const Vec2 centre{static_cast<float>(x) + 0.5f, static_cast<float>(y) + 0.5f};
        if (rounded_rect_distance(centre, w.rect(), shot.scene.corner_radius) > -inset) continue;
        if (near_an_edge_in_front(shot, k, centre.x, centre.y)) continue;
        drawn += pixel(shot, x, y).a > 0 ? 1 : 0;
      }
    }
  }
  return drawn;
}

int drawn_below_floor(const Shot& shot) {
  int drawn = 0;
  for (auto y = static_cast<std::uint32_t>(shot.scene.height); y < shot.screen.height; ++y)
    for (std::uint32_t x = 0; x < shot.screen.width; ++x) drawn += pixel(shot, x, y).a > 0 ? 1 : 0;
  return drawn;
}

// Mean opacity over the pixels of a box that no window covers.
float mean_alpha(const Shot& shot, float x0, float y0, float x1, float y1) {
  long sum = 0;
  long n = 0;
  for (auto y = static_cast<std::uint32_t>(std::max(y0, 0.0f)); y < static_cast<std::uint32_t>(std::min(y1, shot.scene.height)); ++y) {
    for (auto x = static_cast<std::uint32_t>(std::max(x0, 0.0f)); x < static_cast<std::uint32_t>(std::min(x1, shot.scene.width)); ++x) {
      const float cx = static_cast<float>(x) + 0.5f;
      const float cy = static_cast<float>(y) + 0.5f;
      const bool covered = std::any_of(shot.scene.windows.begin(), shot.scene.windows.end(), [&](const SceneWindow& w) {
        return w.x <= cx && cx < w.x + w.w && w.y <= cy && cy < w.y + w.h;
      });
      if (covered) continue;
      sum += pixel(shot, x, y).a;
      ++n;
    }
  }
  return n > 0 ? static_cast<float>(sum) / static_cast<float>(n) : 0.0f;
}

std::vector<Shot> shots_of(EffectKind effect, const GalleryScreen& screen, std::span<const double> moments) {
  std::vector<Shot> shots;
  const Status done = shoot_effect(*studio(), effect, screen, moments, [&](const Shot& shot) -> Status {
    shots.push_back(shot);
    return Done{};
  });
  EXPECT_TRUE(done.ok()) << done.error();
  return shots;
}

constexpr std::array<double, 2> SETTLED_AND_GROWN{60.0, 300.0};

class Gallery : public ::testing::TestWithParam<EffectKind> {
protected:
  void SetUp() override { ASSERT_NE(studio(), nullptr) << "headless OpenGL (EGL on Mesa) could not start"; }
};

TEST_P(Gallery, TheFloorIsTheTaskbarsTopAndNothingIsDrawnInsideWindowsOrBelowIt) {
  for (const GalleryScreen& screen : GALLERY_SCREENS) {
    SCOPED_TRACE(screen.name);
    const std::array<double, 1> moment{60.0};
    for (const Shot& shot : shots_of(GetParam(), screen, moment)) {
      const float taskbar_top = static_cast<float>(screen.height) - 48.0f * screen.scale;
      EXPECT_EQ(shot.scene.height, taskbar_top) << "the floor lies on the taskbar";
      EXPECT_EQ(drawn_below_floor(shot), 0);
      EXPECT_EQ(drawn_inside_windows(shot), 0);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(EveryEffect, Gallery, ::testing::ValuesIn(GALLERY_EFFECTS),
                         [](const ::testing::TestParamInfo<EffectKind>& param) {
                           return std::string(effect_id(param.param));
                         });

// Sand along the floor: warm, opaque pixels in the band just above it, at 1x and 2x.
TEST(GalleryLook, TheBeachLinesTheFloor) {
  ASSERT_NE(studio(), nullptr);
  for (const GalleryScreen& screen : GALLERY_SCREENS) {
    SCOPED_TRACE(screen.name);
    const std::array<double, 1> moment{60.0};
    for (const Shot& shot : shots_of(EffectKind::tide, screen, moment)) {
      const auto floor = static_cast<std::uint32_t>(shot.scene.height);
      const auto band = static_cast<std::uint32_t>(14.0f * screen.scale);
      const float beach = columns_with(shot, floor - band, floor, [](Rgba p) {
        return p.a > 240;  // sand, dry or under water; the sea alone lets the desktop through
      });
      EXPECT_GT(beach, 0.9f);
    }
  }
}

// After five minutes grass and flowers line the floor.
TEST(GalleryLook, TheMeadowGrowsAlongTheFloor) {
  ASSERT_NE(studio(), nullptr);
  const std::array<double, 1> moment{300.0};
  for (const Shot& shot : shots_of(EffectKind::dandelions, GALLERY_SCREENS[0], moment)) {
    const auto floor = static_cast<std::uint32_t>(shot.scene.height);
    const float meadow = columns_with(shot, floor - 12, floor, [](Rgba p) {
      return p.a > 100 && p.g > p.r && p.g > p.b;  // green blades
    });
    EXPECT_GT(meadow, 0.5f);
  }
}

// Fog gathers on window tops as thickly as it lies on the ground.
TEST(GalleryLook, FogPoolsOnWindowTopsAsThickAsOnTheGround) {
  ASSERT_NE(studio(), nullptr);
  for (const Shot& shot : shots_of(EffectKind::mist, GALLERY_SCREENS[0], SETTLED_AND_GROWN)) {
    SCOPED_TRACE(shot.seconds);
    const float cell = 16.0f * shot.scene.scale;
    const float ground = mean_alpha(shot, 0, shot.scene.height - 2.0f * cell, shot.scene.width, shot.scene.height);
    ASSERT_GT(ground, 0.0f);
    for (const SceneWindow& w : shot.scene.windows) {
      const float pool = mean_alpha(shot, w.x + cell, w.y - 2.0f * cell, w.x + w.w - cell, w.y);
      EXPECT_GT(pool, 0.6f * ground) << "window " << w.id;
    }
  }
}

}  // namespace
}  // namespace nivora::preview
