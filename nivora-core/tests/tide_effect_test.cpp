// The tide effect as make_effect creates it; what every effect promises is
// checked for all kinds in the conformance suite.
#include <gtest/gtest.h>


#include "nivora/core/stepping.h"
#include "tide_test_support.h"

namespace nivora {
namespace {

using namespace tide_test;

TEST(TideEffect, MakeEffectCreatesTheTideWithItsOwnPhase) {
  Scene scene = desktop(640, 360);
  EffectSeedState seeds{99};
  auto effect = make_effect(EffectKind::tide, seeds, 0.65f, {}, scene);
  ASSERT_EQ(effect->kind(), EffectKind::tide);
  auto* tide = dynamic_cast<TideEffect*>(effect.get());
  ASSERT_NE(tide, nullptr);
  EffectSeedState replay{99};
  const TideSeeds expected = derive_tide_seeds(replay.advance());
  EXPECT_EQ(tide->state().tide_phase, expected.phase);
  EXPECT_TRUE(effect->special());
  EXPECT_EQ(effect->particle_count(), 0u);
  effect->set_intensity(3.0f);
  EXPECT_EQ(tide->state().intensity, 1.0f);
}

}  // namespace
}  // namespace nivora
