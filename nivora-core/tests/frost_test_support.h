// Small desktops and drivers shared by the frost tests.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "nivora/core/effects/frost_effect.h"
#include "nivora/core/scene.h"

namespace nivora::frost_test {

// A layer with no windows, no dock and the cursor elsewhere; corner radius 8 × scale.
Scene desktop(float width, float height, float scale = 1.0f);

// Replaces the windows (front to back) the way a desktop scan does.
void show_windows(Scene& scene, const std::vector<SceneWindow>& windows);
void show_dock(Scene& scene, const Rect& dock);
void place_cursor(Scene& scene, Vec2 at, Vec2 velocity = {});

// A frost effect configured and reset like make_effect does it.
std::unique_ptr<FrostEffect> make_frost(const Scene& scene, std::uint64_t seed = 42, const SnowSettings& snow = {},
                                        float intensity = 0.65f);

// Steps with the application's bookkeeping after each step.
void run_steps(Effect& effect, Scene& scene, int steps);
inline int seconds(float s) { return static_cast<int>(s * 30.0f + 0.5f); }

float total_snow(const SnowCap& cap);
// Ice at the cell containing (x, y).
float ice_at(const FrostEffect& frost, float x, float y);

}  // namespace nivora::frost_test
