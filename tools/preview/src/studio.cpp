/*
 * Runs the renderer headless and plays an effect on the scripted desktop. Studio::open makes an
 * offscreen surface and a GPU context on it. draw reuses one layer renderer while the size stays
 * the same, then reads the surface back. ScriptedRun brings its scene to time 0 before making the
 * effect, then advances it by a fixed step per frame.
 */
#include "studio.h"

namespace nivora::preview {

Result<std::unique_ptr<Studio>> Studio::open() {
  auto instance = render::gl::create_headless_instance();
  if (!instance.ok()) return instance.failure();
  auto studio = std::make_unique<Studio>();
  studio->surface_ = render::gl::create_offscreen_surface();
  auto context = render::create_gpu_context(instance.value(), *studio->surface_);
  if (!context.ok()) return context.failure();
  studio->gpu_ = context.value();
  return studio;
}

Result<std::vector<std::uint8_t>> Studio::draw(const FrameOutput& frame, const Scene& scene, std::uint32_t width,
                                               std::uint32_t height) {
  // A new monitor size drops the old renderer before building another; a failed build leaves none,
  // so the next draw tries again.
  if (!renderer_ || width != width_ || height != height_) {
    renderer_.reset();
    auto created = render::create_layer_renderer(*gpu_.adapter, *gpu_.device, surface_, width, height);
    if (!created.ok()) return created.failure();
    renderer_ = std::move(created.value());
    width_ = width;
    height_ = height;
  }
  render::render_layer(gpu_, *renderer_, scene.scale, shader_time(scene.time), frame,
                       render::FrameSize{static_cast<std::uint32_t>(scene.width),
                                         static_cast<std::uint32_t>(scene.height)});
  return surface_->read_pixels();
}

ScriptedRun::ScriptedRun(const RunSpec& spec)
    : spec_(spec),
      desktop_(spec.width, spec.height, spec.scale, spec.seconds, spec.layout),
      scene_(desktop_.initial_scene()) {
  desktop_.update(scene_, 0.0);
  EffectSeedState seeds{spec.seed};
  effect_ = make_effect(spec.effect, seeds, spec.intensity, SnowSettings{}, scene_);
}

void ScriptedRun::frame() {
  desktop_.update(scene_, scene_.time);
  advance_frame(*effect_, scene_, output_, clock_, STEP_SECONDS);
}

// Stops within half a step of `seconds`, so rounding in the clock neither adds nor drops a frame.
void ScriptedRun::run_until(double seconds) {
  while (scene_.time + 0.5 * STEP_SECONDS < seconds) frame();
}

}  // namespace nivora::preview
