/*
 * Builds the profile for each effect kind that the conformance suite runs: layer size, dock flag
 * and long-run length, plus a factory for a LongRunWatch, a check after steady frames, a clock
 * setter and a layer-bound check. The watches downcast the Effect by reference with dynamic_cast,
 * so a profile paired with the wrong kind throws std::bad_cast. They assert list caps after every
 * frame, with the step number in the message, and record peaks or sightings. at_end then requires
 * those, so a run that stays bounded only because it is empty still fails.
 */
#include "effect_profiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "nivora/core/effects/aurora_effect.h"
#include "nivora/core/effects/dandelions_effect.h"
#include "nivora/core/effects/frost_effect.h"
#include "nivora/core/effects/mist_effect.h"
#include "nivora/core/effects/tide_effect.h"
#include "nivora/core/grid.h"

namespace nivora::conformance {
namespace {

// The frost world's lists, whether it runs alone or under the aurora.
class WinterWatch : public LongRunWatch {
public:
  // under_aurora chooses whether the frost is reached through AuroraEffect::frost() or is the
  // effect itself.
  explicit WinterWatch(bool under_aurora) : under_aurora_(under_aurora) {}

  void after_frame(const Effect& effect, const Scene& scene, const FrameOutput& out, std::uint64_t step) override {
    const FrostEffect& frost = under_aurora_ ? dynamic_cast<const AuroraEffect&>(effect).frost()
                                             : dynamic_cast<const FrostEffect&>(effect);
    ASSERT_LE(frost.flakes().size(), MAX_FLAKES) << step;
    ASSERT_LE(frost.clumps().size(), MAX_CLUMPS) << step;
    ASSERT_LE(frost.shards().size(), MAX_SHARDS) << step;
    ASSERT_LE(frost.icicles().drop_count(), MAX_DROPS) << step;
    ASSERT_LE(frost.plow().smoke().size(), MAX_SMOKE_PUFFS) << step;
    // At most one snow cap per window, plus two more.
    ASSERT_LE(frost.caps().all().size(), scene.windows.size() + 2) << step;
    // The particle count covers shards and clumps only; flakes are not included.
    ASSERT_EQ(effect.particle_count(), frost.shards().size() + frost.clumps().size()) << step;
    // At most one icicle per 34 pixels of window width.
    float widths = 0.0f;
    for (const SceneWindow& w : scene.windows) widths += w.w;
    // With three windows 340 px wide in total at scale 1, up to 340 / 34 + 1 = 11 icicles are
    // allowed.
    ASSERT_LE(static_cast<float>(frost.icicles().size()), widths / (34.0f * scene.scale) + 1.0f) << step;
    if (under_aurora_) {
      // Under the aurora the frame uses the aurora pass, has no grid, and glows at most
      // MAX_GLOW_WINDOWS windows.
      ASSERT_EQ(out.pass, PASS_AURORA) << step;
      ASSERT_EQ(out.grid_cols, 0u) << step;
      ASSERT_LE(out.rects.size(), AuroraEffect::MAX_GLOW_WINDOWS) << step;
    } else if (step % 300 == 0) {
      // The grid bytes are kept up to date incrementally; they must match the ice exactly.
      const ValueGrid& ice = frost.ice().ice();
      ASSERT_EQ(out.grid.size(), ice.size()) << step;
      // Runs only on every 300th step, starting at step 0. Each grid byte must equal grid_byte of
      // its ice cell.
      for (std::size_t i = 0; i < ice.size(); ++i) ASSERT_EQ(out.grid[i], grid_byte(ice[i])) << step << " cell " << i;
    }
    // Peaks are kept for at_end.
    most_shards_ = std::max(most_shards_, frost.shards().size());
    most_clumps_ = std::max(most_clumps_, frost.clumps().size());
    most_icicles_ = std::max(most_icicles_, frost.icicles().size());
  }

  void at_end() override {
    if (!under_aurora_) {
      // Skipped under the aurora, whose frost grows no ice to shatter.
      EXPECT_GT(most_shards_, 100u) << "the run shatters plenty of frost";
    }
    EXPECT_GT(most_clumps_, 10u);
    EXPECT_GT(most_icicles_, 3u);
  }

private:
  bool under_aurora_;
  std::size_t most_shards_ = 0;
  std::size_t most_clumps_ = 0;
  std::size_t most_icicles_ = 0;
};

class MeadowWatch : public LongRunWatch {
public:
  void after_frame(const Effect& effect, const Scene& scene, const FrameOutput&, std::uint64_t step) override {
    const auto& dandelions = dynamic_cast<const DandelionsEffect&>(effect);
    const Meadow& meadow = dandelions.meadow();
    ASSERT_LE(dandelions.seeds().seeds.size(), MAX_SEEDS) << step;
    ASSERT_LE(meadow.flowers.size(), meadow.flower_limit(scene)) << step;
    // For 1280 px that is ceil(116.4) + 1 = 118 grass blades.
    ASSERT_EQ(meadow.grass.size(), static_cast<std::size_t>(std::ceil(scene.width / 11.0f)) + 1) << step;
    for (const Seed& seed : dandelions.seeds().seeds) {
      ASSERT_TRUE(std::isfinite(seed.pos.x) && std::isfinite(seed.pos.y)) << step;
      ASSERT_LT(seed.pile, 70.0f) << step;
      // A seed that landed in this step did so without a strong gust.
      if (seed.landed != 0 && seed.ground_time == 0.0f) {
        ASSERT_LT(dandelions.gust().strength(), 0.3f) << step;
      }
    }
    // The sightings stick once they are seen, so each only has to happen once in the hour.
    saw_lamb_ = saw_lamb_ || meadow.lamb.has_value();
    saw_butterfly_ = saw_butterfly_ || meadow.butterfly.has_value();
    for (const Flower& f : meadow.flowers) saw_seed_ball_ = saw_seed_ball_ || f.seed_ball;
    most_flowers_ = std::max(most_flowers_, meadow.flowers.size());
  }

  void at_end() override {
    EXPECT_TRUE(saw_lamb_);
    EXPECT_TRUE(saw_butterfly_);
    EXPECT_TRUE(saw_seed_ball_);
    EXPECT_GT(most_flowers_, 10u);
  }

private:
  bool saw_lamb_ = false;
  bool saw_butterfly_ = false;
  bool saw_seed_ball_ = false;
  std::size_t most_flowers_ = 0;
};

class TideWatch : public LongRunWatch {
public:
  void after_frame(const Effect& effect, const Scene&, const FrameOutput& out, std::uint64_t step) override {
    const TideState& st = dynamic_cast<const TideEffect&>(effect).state();
    const std::size_t limit = st.object_limit();
    ASSERT_LE(st.droplets.size(), MAX_TIDE_DROPLETS) << step;
    ASSERT_LE(st.unwashed_objects(), limit) << step;
    // The total object count may run up to two past the limit that the unwashed objects keep.
    ASSERT_LE(st.objects.size(), limit + 2) << step;
    // One instance per object and droplet. The crab counts only while dig < 0.99, and the boat and
    // fish only when present; the bools add as 0 or 1.
    ASSERT_EQ(out.instances.size(), st.objects.size() + st.droplets.size() + (st.crab && st.crab->dig < 0.99f) +
                                        st.boat.has_value() + st.fish.has_value())
        << step;
    // The grid holds two values per wave column.
    ASSERT_EQ(out.grid.size(), 2 * st.columns()) << step;
    for (std::size_t c = 0; c < st.columns(); ++c) {
      ASSERT_TRUE(std::isfinite(st.wave[c]) && std::isfinite(st.wave_vel[c])) << step;
      // A wave may dip at most 0.01 below −level.
      ASSERT_GE(st.wave[c], -st.level - 0.01f) << step;
    }
    most_droplets_ = std::max(most_droplets_, st.droplets.size());
    most_objects_ = std::max(most_objects_, st.objects.size());
    limit_ = limit;
    // Surges and boats are counted on their rising edges, not for every frame they last.
    surges_ += st.surge_active && !was_surging_;
    was_surging_ = st.surge_active;
    boats_ += st.boat.has_value() && !had_boat_;
    had_boat_ = st.boat.has_value();
  }

  void at_end() override {
    EXPECT_GE(surges_, 3);
    EXPECT_GT(boats_, 40);
    EXPECT_GT(most_droplets_, 60u);
    // The peak object count must reach 80% of the last frame's limit, in integer arithmetic: a
    // limit of 25 needs 20.
    EXPECT_GE(most_objects_, limit_ * 8 / 10);
  }

private:
  std::size_t most_droplets_ = 0;
  std::size_t most_objects_ = 0;
  std::size_t limit_ = 0;
  int surges_ = 0;
  int boats_ = 0;
  bool was_surging_ = false;
  bool had_boat_ = false;
};

class MistWatch : public LongRunWatch {
public:
  void after_frame(const Effect& effect, const Scene& scene, const FrameOutput&, std::uint64_t step) override {
    // The pointer is kept for at_end; the effect belongs to the test's Driven, which is still
    // alive when at_end runs.
    mist_ = &dynamic_cast<const MistEffect&>(effect);
    ASSERT_LE(mist_->webs().all().size(), Webs::MAX_WEBS) << step;
    ASSERT_LE(mist_->mushrooms().size(), Mushrooms::limit(1.0f)) << step;
    // Spiders spawn only below the limit; above it (windows just went) they can only leave.
    const std::size_t spiders = mist_->spiders().all().size();
    // The count may only stay above the limit if it has not grown since the previous frame.
    ASSERT_LE(spiders, std::max(Spiders::limit(1.0f, scene.undersides.size()), spiders_before_)) << step;
    spiders_before_ = spiders;
    ASSERT_LE(mist_->spiders().all().size(), Spiders::MAX_SPIDERS) << step;
    ASSERT_LE(mist_->motes().size(), Motes::LIMIT) << step;
    saw_hedgehog_ = saw_hedgehog_ || mist_->hedgehog().hedgehog().has_value();
  }

  void at_end() override {
    // Fails here if no frame ever ran, before the pointer is used.
    ASSERT_NE(mist_, nullptr);
    // The fog is still a sane field after hours.
    for (const float v : mist_->fog().density().cells()) ASSERT_TRUE(v >= 0.0f && v <= 1.0f);
    EXPECT_TRUE(saw_hedgehog_);
  }

private:
  const MistEffect* mist_ = nullptr;
  std::size_t spiders_before_ = 0;
  bool saw_hedgehog_ = false;
};

// Snow caps: a layer's width in columns at the finest spacing, three layers at most.
void caps_bounded(const FrostEffect& frost, const Scene& scene) {
  // Six pixels per column at the smallest layer scale gives the finest spacing.
  const float finest = 6.0f * MIN_LAYER_SCALE;  // column spacing at the smallest scale
  for (const SnowCap& cap : frost.caps().all())
    EXPECT_LE(static_cast<float>(cap.heights.size()), 3.0f * scene.width / finest + 2.0f) << cap.owner;
}

// The bound check for kinds that have no per-window lists to bound.
void nothing_per_window(const Effect&, const Scene&) {}

template <class E>
void set_steps(Effect& effect, std::uint64_t steps) {
  // Forwards to the concrete kind's set_clock_steps after a checked reference downcast.
  dynamic_cast<E&>(effect).set_clock_steps(steps);
}

}  // namespace

std::vector<EffectProfile> effect_profiles() {
  // Tide and mist run for three hours, the others for one. The tide runs without a dock, and
  // dandelions get a larger 1280×720 layer.
  return {
      {EffectKind::frost, 480, 270, true, 3600.0, [] { return std::make_unique<WinterWatch>(false); },
       [](const Effect& e) {
         // After the steady frames the frost must still hold icicles and falling flakes.
         const auto& frost = dynamic_cast<const FrostEffect&>(e);
         EXPECT_FALSE(frost.icicles().all().empty());
         EXPECT_FALSE(frost.flakes().size() == 0);
       },
       set_steps<FrostEffect>,
       [](const Effect& e, const Scene& s) { caps_bounded(dynamic_cast<const FrostEffect&>(e), s); }},
      {EffectKind::aurora, 480, 270, true, 3600.0, [] { return std::make_unique<WinterWatch>(true); },
       [](const Effect& e) { EXPECT_NE(dynamic_cast<const AuroraEffect&>(e).frost().flakes().size(), 0u); },
       set_steps<AuroraEffect>,
       [](const Effect& e, const Scene& s) { caps_bounded(dynamic_cast<const AuroraEffect&>(e).frost(), s); }},
      {EffectKind::dandelions, 1280, 720, true, 3600.0, [] { return std::make_unique<MeadowWatch>(); },
       [](const Effect& e) {
         const auto& d = dynamic_cast<const DandelionsEffect&>(e);
         // The meadow must still have its butterfly and more than 50 seeds.
         EXPECT_TRUE(d.meadow().butterfly.has_value());
         EXPECT_GT(d.seeds().seeds.size(), 50u);
       },
       set_steps<DandelionsEffect>, nothing_per_window},
      {EffectKind::tide, 800, 450, false, 3 * 3600.0, [] { return std::make_unique<TideWatch>(); },
       [](const Effect& e) { EXPECT_FALSE(dynamic_cast<const TideEffect&>(e).state().objects.empty()); },
       set_steps<TideEffect>, nothing_per_window},
      {EffectKind::mist, 480, 270, true, 3 * 3600.0, [] { return std::make_unique<MistWatch>(); },
       [](const Effect& e) {
         const auto& mist = dynamic_cast<const MistEffect&>(e);
         // The mist must still have its hedgehog and at least one mushroom.
         EXPECT_TRUE(mist.hedgehog().hedgehog().has_value());
         EXPECT_FALSE(mist.mushrooms().all().empty());
       },
       set_steps<MistEffect>, nothing_per_window},
  };
}

// Lets gtest print a profile as its effect id instead of raw bytes.
void PrintTo(const EffectProfile& profile, std::ostream* os) { *os << effect_id(profile.kind); }

}  // namespace nivora::conformance
