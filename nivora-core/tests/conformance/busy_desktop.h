// A repeatable, busy desktop every effect is driven through in the shared
// checks: windows open, close, creep and are dragged fast (now and then down
// into the bottom band where water and meadow live), the taskbar hides and
// returns, the cursor sweeps the middle and the floor, and the special action
// is called from time to time.
#pragma once

#include <cstdint>
#include <vector>

#include "nivora/core/effect.h"
#include "nivora/core/scene.h"

namespace nivora::conformance {

class BusyDesktop {
public:
  // Without `with_dock` the taskbar never shows (the tide's beach needs the whole floor).
  BusyDesktop(float width, float height, bool with_dock = true, std::uint64_t script_seed = 2024);

  Scene& scene() { return scene_; }
  // Applies the desktop of step `step` (one step per frame) and the menu's calls to `effect`.
  void apply(std::uint64_t step, Effect& effect);
  // From now on windows only move: none opens, closes or sinks and the taskbar stays.
  void hold_arrangement() { held_ = true; }

private:
  void rearrange();

  Scene scene_;
  std::uint64_t rng_;
  std::vector<SceneWindow> windows_;
  std::uint64_t next_id_ = 1;
  std::size_t dragged_ = 0;
  float drag_dx_ = 0.0f;
  int drag_steps_left_ = 0;
  bool with_dock_;
  bool dock_;
  bool held_ = false;
  // A window sunk into the bottom band comes back up at the next rearrangement.
  std::uint64_t sunk_id_ = 0;
  float sunk_from_y_ = 0.0f;
};

}  // namespace nivora::conformance
