// nivora-preview: renders an effect headless through the real renderer over a
// scripted desktop and writes what the user would see as PNG frames.
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "desktop.h"
#include "nivora/core/stepping.h"
#include "nivora/log.h"
#include "nivora/render/gl_backend.h"
#include "nivora/render/renderer.h"
#include "options.h"
#include "png_writer.h"

namespace {

using namespace nivora;

int fail(const std::string& text) {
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
  if (ec) return fail("cannot create " + o.out_dir + ": " + ec.message());

  auto instance = render::gl::create_headless_instance();
  if (!instance.ok()) return fail(instance.error());
  auto surface = render::gl::create_offscreen_surface();
  auto context = render::create_gpu_context(instance.value(), *surface);
  if (!context.ok()) return fail(context.error());
  auto& gpu = context.value();
  auto created = render::create_layer_renderer(*gpu.adapter, *gpu.device, surface, o.width, o.height);
  if (!created.ok()) return fail(created.error());
  render::LayerRenderer& renderer = created.value();

  const preview::ScriptedDesktop desktop(o.width, o.height, o.scale, o.seconds);
  Scene scene;
  scene.width = static_cast<float>(o.width);
  scene.height = static_cast<float>(o.height);
  scene.scale = o.scale;
  desktop.update(scene, 0.0);

  EffectSeedState seeds{o.seed};
  auto effect = make_effect(o.effect, seeds, o.intensity, SnowSettings{}, scene);
  FrameOutput frame;
  StepClock clock;

  const int frames = static_cast<int>(std::lround(o.seconds * 30.0f));
  int written = 0;
  for (int k = 1; k <= frames; ++k) {
    desktop.update(scene, scene.time);
    advance_frame(*effect, scene, frame, clock, STEP_SECONDS);
    // Every frame is drawn from its own output, so frames nobody keeps need no GPU work.
    if (k % static_cast<int>(o.every) != 0) continue;
    render::render_layer(gpu, renderer, o.scale, static_cast<float>(scene.time), frame,
                         render::FrameSize{o.width, o.height});

    const std::vector<std::uint8_t> layer = surface->read_pixels();
    const preview::Picture seen = preview::composite(desktop.paint(scene.time), layer);
    ++written;
    std::string error = preview::write_png(numbered(o.out_dir, "frame", written), o.width, o.height,
                                           preview::PngKind::rgb, seen.rgb);
    if (error.empty() && o.raw) {
      error = preview::write_png(numbered(o.out_dir, "layer", written), o.width, o.height,
                                 preview::PngKind::rgba, layer);
    }
    if (!error.empty()) return fail(error);
    std::printf("t = %6.2f s  %5zu instances  -> %s\n", scene.time, frame.instances.size(),
                numbered(o.out_dir, "frame", written).c_str());
  }
  std::printf("%d frame(s) of %s written to %s\n", written,
              std::string(effect_id(o.effect)).c_str(), o.out_dir.c_str());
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
