#include <memory>

#include "idle_effect.h"
#include "nivora/core/effect.h"
#include "nivora/core/effects/aurora_effect.h"
#include "nivora/core/effects/frost_effect.h"
#include "nivora/core/effects/tide_effect.h"

namespace nivora {

std::unique_ptr<Effect> make_effect(EffectKind kind, EffectSeedState& seeds, float intensity,
                                    const SnowSettings& snow, const Scene& scene) {
  const std::uint64_t s = seeds.advance();
  std::unique_ptr<Effect> effect;
  switch (kind) {
    case EffectKind::frost:
      effect = std::make_unique<FrostEffect>(derive_frost_seeds(s));
      break;
    case EffectKind::aurora:
      effect = std::make_unique<AuroraEffect>(derive_aurora_seeds(s));
      break;
    case EffectKind::tide:
      effect = std::make_unique<TideEffect>(derive_tide_seeds(s));
      break;
    // Each kind is created here with its derived seeds as its effect lands;
    // until then the kind runs as an idle effect that draws nothing.
    default:
      (void)s;
      effect = std::make_unique<IdleEffect>(kind);
      break;
  }
  effect->set_intensity(intensity);
  effect->set_snow_settings(snow);
  effect->reset(scene);
  return effect;
}

}  // namespace nivora
