/*
 * Scripts a desktop that repeats for conformance runs: every random choice comes from rng_, which
 * is seeded by script_seed, so the same seed and step sequence reproduce the same scene. apply is
 * called once per step with increasing step numbers. Every 45th step it calls rearrange, which
 * makes one change: open, close, start a drag, sink, creep or toggle the dock. apply then advances
 * any drag, rebuilds scene_ through update_scene, scripts the cursor on a 400-step cycle and calls
 * special() every 2700 steps. A sunk window is restored at the next rearrangement. While any
 * window exists, hold_arrangement narrows the changes to drags and creeps.
 */
#include "busy_desktop.h"

#include <algorithm>
#include <cmath>

#include "nivora/core/geom.h"
#include "nivora/core/rng.h"

namespace nivora::conformance {
namespace {

constexpr std::uint64_t REARRANGE_EVERY = 45;  // steps
constexpr std::uint64_t CURSOR_PERIOD = 400;   // steps; the cursor is on the layer for the first 60
constexpr std::uint64_t SPECIAL_EVERY = 2700;  // steps (90 s)
// The cap on open windows; once it is reached, a pick below 0.25 falls through to the other
// branches.
constexpr std::size_t MOST_WINDOWS = 8;

}  // namespace

// Three starting windows are placed as fractions of the layer. The dock is a centred band 40% wide
// and 6% of the height tall at the bottom.
BusyDesktop::BusyDesktop(float width, float height, bool with_dock, std::uint64_t script_seed)
    : rng_(script_seed), with_dock_(with_dock), dock_(with_dock) {
  scene_.width = width;
  scene_.height = height;
  scene_.corner_radius = 8.0f;
  windows_ = {{0.1f * width, 0.2f * height, 0.3f * width, 0.3f * height, next_id_++},
              {0.5f * width, 0.35f * height, 0.3f * width, 0.35f * height, next_id_++},
              {0.05f * width, 0.6f * height, 0.5f * width, 0.2f * height, next_id_++}};
  update_scene(scene_, windows_, dock_, {0.3f * width, height - 0.06f * height, 0.4f * width, 0.06f * height});
  // Clears the change record update_scene left behind, so the starting layout is not reported as a
  // change.
  scene_.changes.clear();
  scene_.changed = false;
}

void BusyDesktop::rearrange() {
  const float w = scene_.width;
  const float h = scene_.height;
  // The sunk window is restored before a new pick, so at most one window is sunk at a time.
  for (SceneWindow& window : windows_)
    if (window.id == sunk_id_) window.y = sunk_from_y_;
  sunk_id_ = 0;
  // When held, pick lies in [0.4, 0.9): 0.4–0.6 drags, and everything above falls to the creep
  // branch because sinking needs !held_. For example, 0.62 creeps.
  const float pick = held_ ? 0.4f + 0.5f * next_f32(rng_) : next_f32(rng_);
  // An empty list always opens a window, so every later branch that indexes windows_ has at least
  // one window.
  if ((pick < 0.25f && windows_.size() < MOST_WINDOWS) || windows_.empty()) {
    const float ww = (0.1f + 0.35f * next_f32(rng_)) * w;
    const float wh = (0.1f + 0.3f * next_f32(rng_)) * h;
    // New windows keep clear of the bottom band; only a sunk window reaches into it.
    windows_.insert(windows_.begin(), {next_f32(rng_) * (w - ww), 0.05f * h + next_f32(rng_) * (0.8f * h - wh), ww,
                                       wh, next_id_++});
  } else if (pick < 0.4f) {
    windows_.erase(windows_.begin() + static_cast<std::ptrdiff_t>(next_index(rng_, windows_.size())));
  } else if (pick < 0.6f) {
    // A fast drag over the next 20 steps.
    dragged_ = next_index(rng_, windows_.size());
    // 2% of the width per step for 20 steps moves the window 40% of the layer. At 480 px that is
    // 9.6 px per step, or 192 px in all.
    drag_dx_ = (next_f32(rng_) < 0.5f ? -1.0f : 1.0f) * 0.02f * w;
    drag_steps_left_ = 20;
  } else if (pick < 0.64f && !held_) {
    // Down into the bottom band, partly below the layer's edge.
    SceneWindow& sunk = windows_[next_index(rng_, windows_.size())];
    sunk_id_ = sunk.id;
    sunk_from_y_ = sunk.y;
    // y = h − 0.6 × window height, so 40% of the window hangs below the layer's bottom edge.
    sunk.y = h - 0.6f * sunk.h;
  } else if (pick < 0.9f || held_) {
    SceneWindow& crept = windows_[next_index(rng_, windows_.size())];
    crept.x += 8.0f * next_f32(rng_) - 4.0f;
    // Creeps move up to ±4 px sideways and ±3 px vertically. y stays between 0 and 0.85h minus the
    // window's height.
    crept.y = std::clamp(crept.y + 6.0f * next_f32(rng_) - 3.0f, 0.0f, 0.85f * h - crept.h);
  } else {
    // Toggles the dock; without with_dock it stays hidden.
    dock_ = with_dock_ && !dock_;
  }
}

void BusyDesktop::apply(std::uint64_t step, Effect& effect) {
  // Step 0 rearranges too, so the first frame already sees a change.
  if (step % REARRANGE_EVERY == 0) rearrange();
  // A window can be closed mid-drag. The bounds check stops indexing past the end, but if the
  // index still fits, the drag carries on with whichever window now holds it.
  if (drag_steps_left_ > 0 && dragged_ < windows_.size()) {
    windows_[dragged_].x += drag_dx_;
    --drag_steps_left_;
  }
  const float w = scene_.width;
  const float h = scene_.height;
  update_scene(scene_, windows_, dock_, {0.3f * w, h - 0.06f * h, 0.4f * w, 0.06f * h});

  // The cursor cycle: steps 0–59 sweep, 60–89 rest on the layer at the last position with zero
  // velocity, and 90–399 are off the layer.
  const std::uint64_t c = step % CURSOR_PERIOD;
  if (c < 60) {
    // a advances 0.1 rad per step, so one sweep covers 6 rad. x swings between 0.1w and 0.9w, and
    // the velocity is its derivative per step times 30 steps per second, in px/s.
    const float a = static_cast<float>(c) * 0.1f;
    // Every other sweep runs along the floor, where seeds, water and mushrooms are.
    const float y = (step / CURSOR_PERIOD) % 2 == 0 ? 0.45f * h : h - 10.0f;
    scene_.cursor_present = true;
    scene_.cursor = {w * (0.5f + 0.4f * std::sin(a)), y};
    scene_.cursor_velocity = {w * 0.4f * 0.1f * 30.0f * std::cos(a), 0.0f};
  } else if (c < 90) {
    scene_.cursor_present = true;
    scene_.cursor_velocity = {};
  } else {
    scene_.cursor_present = false;
  }
  // Fires at steps 1350, 4050 and so on: halfway through each 90-second period.
  if (step % SPECIAL_EVERY == SPECIAL_EVERY / 2) (void)effect.special();
}

}  // namespace nivora::conformance
