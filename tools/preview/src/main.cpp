// nivora-preview: renders an effect headless through the real renderer over a
// scripted desktop and writes what the user would see as PNG frames.
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "desktop.h"
#include "nivora/log.h"
#include "options.h"
#include "png_writer.h"
#include "studio.h"

namespace {

using namespace nivora;

int exit_with(const std::string& text) {
  std::fprintf(stderr, "nivora-preview: %s\n", text.c_str());
  return 1;
}

std::string numbered(const std::string& dir, const char* stem, int index) {
  char name[64];
  std::snprintf(name, sizeof(name), "%s_%04d.png", stem, index);
  return (std::filesystem::path(dir) / name).string();
}

int run(const preview::Options& o) {
  std::error_code ec;
  std::filesystem::create_directories(o.out_dir, ec);
  if (ec) return exit_with("cannot create " + o.out_dir + ": " + ec.message());

  auto studio = preview::Studio::open();
  if (!studio.ok()) return exit_with(studio.error());
  preview::ScriptedRun run({o.effect, o.width, o.height, o.scale, o.layout, o.seed, o.intensity, o.seconds});

  const int frames = static_cast<int>(std::lround(o.seconds * 30.0f));
  int written = 0;
  for (int k = 1; k <= frames; ++k) {
    run.frame();
    // Every frame is drawn from its own output, so frames nobody keeps need no GPU work.
    if (k % static_cast<int>(o.every) != 0) continue;
    auto layer = studio.value()->draw(run.output(), run.scene(), o.width, o.height);
    if (!layer.ok()) return exit_with(layer.error());
    const preview::Picture seen = preview::composite(run.desktop().paint(run.scene().time), layer.value());
    ++written;
    const std::string frame_path = numbered(o.out_dir, "frame", written);
    Status saved = preview::write_png(frame_path, o.width, o.height, preview::PngKind::rgb, seen.rgb);
    if (saved.ok() && o.raw) {
      saved = preview::write_png(numbered(o.out_dir, "layer", written), o.width, o.height, preview::PngKind::rgba,
                                 layer.value());
    }
    if (!saved.ok()) return exit_with(saved.error());
    std::printf("t = %6.2f s  %5zu instances  -> %s\n", run.scene().time, run.output().instances.size(),
                frame_path.c_str());
  }
  std::printf("%d frame(s) of %s (taskbar %s, floor at y = %.0f) written to %s\n", written,
              std::string(effect_id(o.effect)).c_str(), std::string(taskbar_layout_name(o.layout)).c_str(),
              static_cast<double>(run.scene().height), o.out_dir.c_str());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  auto options = preview::parse_options(args);
  if (!options.ok()) {
    std::fprintf(stderr, "nivora-preview: %s\n%s", options.error().c_str(), preview::USAGE);
    return 2;
  }
  if (options.value().help) {
    std::fputs(preview::USAGE, stdout);
    return 0;
  }
  log::install(log::Filter::from_environment(),
               log::Destination::standard_error(log::colour_choice_from_environment()));
  return run(options.value());
}
