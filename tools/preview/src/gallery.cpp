#include "gallery.h"

namespace nivora::preview {
namespace {

constexpr std::uint64_t GALLERY_SEED = 7;
constexpr float GALLERY_INTENSITY = 0.65f;  // the program's default (medium)
constexpr double SPECIAL_LEAD_SECONDS = 6.0;

}  // namespace

Status shoot_effect(Studio& studio, EffectKind effect, const GalleryScreen& screen, std::span<const double> moments,
                    const std::function<Status(const Shot&)>& take) {
  const float length = moments.empty() ? 1.0f : static_cast<float>(moments.back());
  ScriptedRun run({effect, screen.width, screen.height, screen.scale, TaskbarLayout::bottom, GALLERY_SEED,
                   GALLERY_INTENSITY, length});
  for (const double moment : moments) {
    run.run_until(moment - SPECIAL_LEAD_SECONDS);
    run.call_special();
    run.run_until(moment);
    auto layer = studio.draw(run.output(), run.scene(), screen.width, screen.height);
    if (!layer.ok()) return layer.failure();
    Shot shot;
    shot.effect = effect;
    shot.screen = screen;
    shot.seconds = moment;
    shot.scene = run.scene();
    shot.layer = std::move(layer.value());
    shot.seen = composite(run.desktop().paint(run.scene().time), shot.layer);
    if (Status taken = take(shot); !taken.ok()) return taken;
  }
  return Done{};
}

}  // namespace nivora::preview
