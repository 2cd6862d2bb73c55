// nivora-sim: runs an effect headless against a scripted desktop and prints,
// per second of effect time, its particle and instance counts and the CPU time
// each frame took (steps + render + occluders).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <string_view>
#include <vector>

#include "nivora/core/cursor.h"
#include "nivora/core/effect.h"
#include "nivora/core/geom.h"
#include "nivora/core/stepping.h"
#include "scripted_desktop.h"

namespace {

// Defaults for a run: 30 s of 1920×1080 at 30 frames per second, with six windows and a dock.
// parse overwrites only the options given.
struct Options {
  nivora::EffectKind effect = nivora::EffectKind::frost;
  double seconds = 30.0;
  float width = 1920.0f;
  float height = 1080.0f;
  float scale = 1.0f;
  int windows = 6;
  float fps = 30.0f;
  float intensity = 1.0f;
  std::uint64_t seed = 42;
  bool dock = true;
};

[[noreturn]] void usage(const char* problem) {
  if (problem) std::fprintf(stderr, "nivora-sim: %s\n", problem);
  std::fprintf(stderr,
               "usage: nivora-sim [--effect frost|aurora|dandelions|tide|mist] [--seconds N]\n"
               "                  [--width PX] [--height PX] [--scale F] [--windows N] [--fps F]\n"
               "                  [--intensity 0..1] [--seed N] [--no-dock]\n");
  // Exits with 2 after a problem and 0 for --help, so scripts can tell a bad command line from a
  // request for help.
  std::exit(problem ? 2 : 0);
}

// Whole-number options are truncated by their casts after this check, so --windows 2.7 gives 2.
// --seed stops at 9e15, below 2^53, where doubles still hold every integer.
double number(const char* name, const char* text, double low, double high) {
  char* end = nullptr;
  const double v = std::strtod(text, &end);
  // Rejects text with no number, trailing text such as "12px", and values outside the range. The
  // negated test also rejects NaN, which fails both comparisons.
  if (end == text || *end != '\0' || !(v >= low && v <= high)) {
    const std::string msg = std::string(name) + " wants a number from " + std::to_string(low) + " to " +
                            std::to_string(high) + ", got \"" + text + "\"";
    usage(msg.c_str());
  }
  return v;
}

Options parse(int argc, char** argv) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    const std::string_view a = argv[i];
    // Consumes the next argument as this option's value, so it is not read as an option itself; a
    // missing value ends in usage.
    auto value = [&]() -> const char* {
      if (i + 1 >= argc) usage((std::string(a) + " needs a value").c_str());
      return argv[++i];
    };
    if (a == "--help" || a == "-h") usage(nullptr);
    else if (a == "--effect") {
      const char* id = value();
      const auto kind = nivora::parse_effect_id(id);
      if (!kind) usage((std::string("unknown effect \"") + id + "\"").c_str());
      o.effect = *kind;
    } else if (a == "--seconds") o.seconds = number("--seconds", value(), 0.0, 86400.0);
    else if (a == "--width") o.width = static_cast<float>(number("--width", value(), 64, 16384));
    else if (a == "--height") o.height = static_cast<float>(number("--height", value(), 64, 16384));
    else if (a == "--scale") o.scale = static_cast<float>(number("--scale", value(), 0.5, 4));
    else if (a == "--windows") o.windows = static_cast<int>(number("--windows", value(), 0, 64));
    else if (a == "--fps") o.fps = static_cast<float>(number("--fps", value(), 1, 240));
    else if (a == "--intensity") o.intensity = static_cast<float>(number("--intensity", value(), 0, 1));
    else if (a == "--seed") o.seed = static_cast<std::uint64_t>(number("--seed", value(), 0, 9.0e15));
    else if (a == "--no-dock") o.dock = false;
    else usage((std::string("unknown option ") + std::string(a)).c_str());
  }
  return o;
}

// CPU time of this thread, so a busy machine does not inflate the figures.
double thread_cpu_ms() {
#if defined(CLOCK_THREAD_CPUTIME_ID) && !defined(_WIN32)
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) * 1e3 + static_cast<double>(ts.tv_nsec) * 1e-6;
#else
  using clock = std::chrono::steady_clock;
  // Without a per-thread CPU clock, steady wall time stands in. Only differences are used, so its
  // epoch does not matter, but time spent waiting then counts.
  return std::chrono::duration<double, std::milli>(clock::now().time_since_epoch()).count();
#endif
}

double percentile(std::vector<double> values, double p) {
  if (values.empty()) return 0.0;
  std::sort(values.begin(), values.end());
  // Takes the nearest rank after sorting a copy. With 30 frames, p = 0.95 gives 0.95 × 29 + 0.5 =
  // 28.05, so index 28; p = 1 gives the last value, the maximum.
  const auto index = static_cast<std::size_t>(p * static_cast<double>(values.size() - 1) + 0.5);
  return values[index];
}

}  // namespace

int main(int argc, char** argv) {
  const Options o = parse(argc, argv);
  nivora::tools::ScriptedDesktop desktop(o.width, o.height, o.scale, o.windows, o.dock);

  nivora::Scene scene;
  scene.width = o.width;
  scene.height = o.height;
  scene.scale = o.scale;
  // Rounded corners of 8 logical pixels, scaled with the rest.
  scene.corner_radius = 8.0f * o.scale;
  {
    // The scene starts from the desktop at time 0, with the cursor given no elapsed time, and its
    // changed flag is reset before the effect is made from it.
    const auto start = desktop.at(0.0);
    nivora::update_scene(scene, start.windows, start.dock_present, start.dock);
    nivora::update_scene_cursor(scene, start.cursor, 0.0f);
    scene.changed = false;
  }

  nivora::EffectSeedState seeds{o.seed};
  const auto effect = nivora::make_effect(o.effect, seeds, o.intensity, nivora::SnowSettings{}, scene);
  nivora::FrameOutput out;
  nivora::StepClock clock;

  std::printf("nivora-sim: %s on %.0fx%.0f, scale %.2g, %d windows%s, seed %llu, %.0f frames/s, %.0f s\n",
              std::string(nivora::effect_id(o.effect)).c_str(), o.width, o.height, o.scale, o.windows,
              o.dock ? " and a dock" : "", static_cast<unsigned long long>(o.seed), o.fps, o.seconds);
  std::printf("%6s %10s %10s %8s %6s %6s %12s %12s\n", "t (s)", "particles", "instances", "grid", "steps",
              "rects", "mean ms/fr", "max ms/fr");

  const float frame = 1.0f / o.fps;
  // The frame count is rounded to nearest, so 30 s at 30 fps is 900 frames. --seconds 0 gives
  // none, and every figure then prints as 0.
  const auto frames = static_cast<long long>(o.seconds * o.fps + 0.5);
  std::vector<double> all_ms;
  all_ms.reserve(static_cast<std::size_t>(frames));
  double second_sum = 0.0, second_max = 0.0;
  int second_frames = 0, second_steps = 0;
  double wall_time = 0.0;
  int next_report = 1;

  for (long long f = 0; f < frames; ++f) {
    wall_time += frame;
    const auto snap = desktop.at(wall_time);
    // Only the scene updates and the effect's steps are timed; reading the desktop script is left
    // out.
    const double t0 = thread_cpu_ms();
    nivora::update_scene(scene, snap.windows, snap.dock_present, snap.dock);
    nivora::update_scene_cursor(scene, snap.cursor, frame);
    second_steps += nivora::advance_frame(*effect, scene, out, clock, frame);
    const double ms = thread_cpu_ms() - t0;
    all_ms.push_back(ms);
    second_sum += ms;
    second_max = std::max(second_max, ms);
    ++second_frames;
    // The small epsilon lets a sum of 1/fps steps that lands just under a whole second still
    // report. The last frame reports whatever part of a second is left.
    if (wall_time + 1e-9 >= next_report || f + 1 == frames) {
      // Counts are those after the second's last frame. The mean and max cover only that second's
      // frames, and max(…, 1) guards the division.
      std::printf("%6d %10llu %10zu %8zu %6d %6zu %12.3f %12.3f\n", next_report,
                  static_cast<unsigned long long>(effect->particle_count()), out.instances.size(), out.grid.size(),
                  second_steps, out.rects.size(), second_sum / std::max(second_frames, 1), second_max);
      ++next_report;
      second_sum = second_max = 0.0;
      second_frames = second_steps = 0;
    }
  }
  // Every frame's time is kept, so the summary covers the whole run: the median, the 95th
  // percentile and the maximum.
  std::printf("frames %lld: median %.3f ms, p95 %.3f ms, max %.3f ms of CPU per frame\n", frames,
              percentile(all_ms, 0.5), percentile(all_ms, 0.95), percentile(all_ms, 1.0));
  return 0;
}
