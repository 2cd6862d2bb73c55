#include "effect_script.h"

#include <cmath>
#include <cstdio>

#include "desktop.h"
#include "nivora/core/cursor.h"
#include "nivora/core/geom.h"
#include "nivora/core/stepping.h"

namespace nivora::render {
namespace {

constexpr std::uint64_t SCRIPT_SEED = 20'261'214;
constexpr float SCRIPT_SECONDS = 6.0f;
// Before the window drag and after it; the special action (plow, penguin,
// ...) starts at one second so its shapes are on screen in the later frame.
constexpr float KEPT_SECONDS[] = {2.0f, 5.0f};
constexpr float SPECIAL_AT_SECONDS = 1.0f;

int step_of(float seconds) { return static_cast<int>(std::lround(seconds * STEPS_PER_SECOND)); }

// The desktop's windows and cursor without its dock: on a layer this small the
// dock would hide the whole floor, where tide and snow draw most of their work.
void follow_desktop(const preview::ScriptedDesktop& desktop, Scene& scene, double t) {
  update_scene(scene, desktop.windows_at(t), false, Rect{});
  scene.corner_radius = desktop.corner_radius();
  update_scene_cursor(scene, desktop.cursor_at(t), STEP_SECONDS);
}

}  // namespace

std::vector<ScriptedFrame> scripted_frames(EffectKind kind, std::uint32_t size) {
  constexpr float scale = 1.0f;
  const preview::ScriptedDesktop desktop(size, size, scale, SCRIPT_SECONDS);
  Scene scene;
  scene.width = static_cast<float>(size);
  scene.height = static_cast<float>(size);
  scene.scale = scale;
  follow_desktop(desktop, scene, 0.0);

  EffectSeedState seeds{SCRIPT_SEED};
  auto effect = make_effect(kind, seeds, 1.0f, SnowSettings{}, scene);
  FrameOutput frame;
  StepClock clock;
  std::vector<ScriptedFrame> kept;
  const int last = step_of(KEPT_SECONDS[std::size(KEPT_SECONDS) - 1]);
  std::size_t next = 0;
  for (int k = 1; k <= last; ++k) {
    if (k == step_of(SPECIAL_AT_SECONDS)) (void)effect->special();
    follow_desktop(desktop, scene, scene.time);
    advance_frame(*effect, scene, frame, clock, STEP_SECONDS);
    if (k != step_of(KEPT_SECONDS[next])) continue;
    char name[64];
    std::snprintf(name, sizeof(name), "%s_%02d", std::string(effect_id(kind)).c_str(),
                  static_cast<int>(std::lround(KEPT_SECONDS[next] * 10.0f)));
    kept.push_back({name, frame, scale, shader_time(scene.time)});
    ++next;
  }
  return kept;
}

}  // namespace nivora::render
