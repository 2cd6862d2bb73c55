// nivora-frame-digest: runs every effect at fixed seeds against the scripted
// desktop and prints one 64-bit digest per effect of every frame's whole
// output (instances, grid, rects, occluders, params, pass). Refactors that must
// not change behaviour or pixels are checked by comparing these lines before
// and after; --per-second prints a digest per second to find where two runs part,
// and --ignore-param N leaves out a parameter slot no shader reads (for a change
// that stops filling it).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "nivora/core/cursor.h"
#include "nivora/core/effect.h"
#include "nivora/core/geom.h"
#include "nivora/core/stepping.h"
#include "scripted_desktop.h"

namespace {

struct Digest {
  std::uint64_t value = 0xcbf29ce484222325ull;  // FNV-1a 64

  void bytes(const void* data, std::size_t size) {
    const auto* p = static_cast<const unsigned char*>(data);
    for (std::size_t i = 0; i < size; ++i) {
      value ^= p[i];
      value *= 0x100000001b3ull;
    }
  }
  template <class T>
  void list(const std::vector<T>& items) {
    const std::uint64_t n = items.size();
    bytes(&n, sizeof n);
    if (!items.empty()) bytes(items.data(), items.size() * sizeof(T));
  }
  void frame(const nivora::FrameOutput& out, std::uint64_t particles, int ignored_param) {
    list(out.instances);
    list(out.grid);
    list(out.rects);
    list(out.occluders);
    for (std::size_t i = 0; i < out.params.size(); ++i)
      if (static_cast<int>(i) != ignored_param) bytes(&out.params[i], sizeof(float));
    bytes(&out.grid_cols, sizeof out.grid_cols);
    bytes(&out.grid_rows, sizeof out.grid_rows);
    bytes(&out.occluder_radius, sizeof out.occluder_radius);
    bytes(&out.pass, sizeof out.pass);
    bytes(&particles, sizeof particles);
  }
};

struct Run {
  float width;
  float height;
  float scale;
  int windows;
  std::uint64_t seed;
  bool dock = true;
};

// Seconds of effect time per run: long enough for the plow, the penguin, the
// butterfly, the boat and the hedgehog to come by on their own timers.
constexpr double RUN_SECONDS = 300.0;
constexpr float FRAME_SECONDS = 1.0f / 30.0f;

std::uint64_t digest_run(nivora::EffectKind kind, const Run& run, bool per_second, int ignored_param) {
  const nivora::tools::ScriptedDesktop desktop(run.width, run.height, run.scale, run.windows, run.dock);
  nivora::Scene scene;
  scene.width = run.width;
  scene.height = run.height;
  scene.scale = run.scale;
  scene.corner_radius = 8.0f * run.scale;
  const auto start = desktop.at(0.0);
  nivora::update_scene(scene, start.windows, start.dock_present, start.dock);
  nivora::update_scene_cursor(scene, start.cursor, 0.0f);
  scene.changed = false;

  nivora::EffectSeedState seeds{run.seed};
  const auto effect = nivora::make_effect(kind, seeds, 1.0f, nivora::SnowSettings{}, scene);
  nivora::FrameOutput out;
  nivora::StepClock clock;
  Digest total, second;
  const auto frames = static_cast<long long>(RUN_SECONDS * 30.0 + 0.5);
  for (long long f = 1; f <= frames; ++f) {
    const double t = static_cast<double>(f) / 30.0;
    // The menu's commands at fixed moments: the special action, intensity and snow settings.
    if (f == 30 * 40 || f == 30 * 41 || f == 30 * 200) (void)effect->special();
    if (f == 30 * 120) effect->set_intensity(0.3f);
    if (f == 30 * 150) effect->set_snow_settings({1.6f, 1.7f, 1.5f, 2.0f, false, true});
    if (f == 30 * 180) effect->set_snow_settings({0.55f, 0.5f, 0.6f, 0.5f, true, false});
    const auto snap = desktop.at(t);
    nivora::update_scene(scene, snap.windows, snap.dock_present, snap.dock);
    nivora::update_scene_cursor(scene, snap.cursor, FRAME_SECONDS);
    nivora::advance_frame(*effect, scene, out, clock, FRAME_SECONDS);
    total.frame(out, effect->particle_count(), ignored_param);
    second.frame(out, effect->particle_count(), ignored_param);
    if (per_second && f % 30 == 0) {
      std::printf("  %4lld s %016llx\n", f / 30, static_cast<unsigned long long>(second.value));
      second = Digest{};
    }
  }
  return total.value;
}

}  // namespace

int main(int argc, char** argv) {
  bool per_second = false;
  int ignored_param = -1;
  std::string_view only;
  for (int i = 1; i < argc; ++i) {
    const std::string_view a = argv[i];
    if (a == "--per-second") {
      per_second = true;
    } else if (a == "--ignore-param" && i + 1 < argc) {
      ignored_param = std::atoi(argv[++i]);
    } else if (a == "--effect" && i + 1 < argc) {
      only = argv[++i];
    } else {
      std::fprintf(stderr, "usage: nivora-frame-digest [--effect ID] [--per-second] [--ignore-param N]\n");
      return 2;
    }
  }
  const Run runs[] = {
      {1920.0f, 1080.0f, 1.0f, 6, 42},
      {1280.0f, 800.0f, 1.5f, 9, 7},
      // No taskbar: the floor is open, so the meadow grows there and its balls burst.
      {1600.0f, 900.0f, 2.0f, 5, 3, false},
  };
  for (const nivora::EffectKind kind : nivora::ALL_EFFECT_KINDS) {
    const std::string id(nivora::effect_id(kind));
    if (!only.empty() && only != id) continue;
    for (const Run& run : runs) {
      const std::uint64_t d = digest_run(kind, run, per_second, ignored_param);
      std::printf("%-10s %4.0fx%-4.0f scale %.1f seed %-3llu%s %016llx\n", id.c_str(), run.width, run.height,
                  run.scale, static_cast<unsigned long long>(run.seed), run.dock ? "" : " no taskbar",
                  static_cast<unsigned long long>(d));
    }
  }
  return 0;
}
