// What the preview and the gallery draw with: the real renderer on headless
// OpenGL, and an effect played against the scripted desktop as the program plays it.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "desktop.h"
#include "nivora/base/result.h"
#include "nivora/core/effect.h"
#include "nivora/core/stepping.h"
#include "nivora/render/gl_backend.h"
#include "nivora/render/renderer.h"

namespace nivora::preview {

// One headless GPU context; a target is made for each monitor size it is asked for.
class Studio {
public:
  static Result<std::unique_ptr<Studio>> open();

  // Draws the frame onto a whole monitor of width × height pixels, limited to the
  // scene's drawing area as the program limits it, and returns the layer's
  // premultiplied RGBA pixels, rows from the top.
  Result<std::vector<std::uint8_t>> draw(const FrameOutput& frame, const Scene& scene, std::uint32_t width,
                                         std::uint32_t height);

private:
  render::GpuContext gpu_;
  std::shared_ptr<render::OffscreenSurface> surface_;
  std::optional<render::LayerRenderer> renderer_;
  std::uint32_t width_ = 0;
  std::uint32_t height_ = 0;
};

struct RunSpec {
  EffectKind effect = EffectKind::frost;
  std::uint32_t width = 640;  // the monitor, physical pixels
  std::uint32_t height = 360;
  float scale = 1.0f;
  TaskbarLayout layout = TaskbarLayout::bottom;
  std::uint64_t seed = 1;
  float intensity = 1.0f;
  float seconds = 4.0f;  // the length of the script: the window drag comes half-way
};

// An effect on its layer over the scripted desktop, one frame per fixed step.
class ScriptedRun {
public:
  explicit ScriptedRun(const RunSpec& spec);

  // One frame: the desktop scan, then the effect's step and render.
  void frame();
  // Frames until the scene's clock reaches `seconds`.
  void run_until(double seconds);
  // The effect's special action (the butterfly, the boat, the hedgehog...).
  void call_special() { (void)effect_->special(); }

  const RunSpec& spec() const { return spec_; }
  const ScriptedDesktop& desktop() const { return desktop_; }
  const Scene& scene() const { return scene_; }
  const FrameOutput& output() const { return output_; }

private:
  RunSpec spec_;
  ScriptedDesktop desktop_;
  Scene scene_;
  std::unique_ptr<Effect> effect_;
  FrameOutput output_;
  StepClock clock_;
};

}  // namespace nivora::preview
