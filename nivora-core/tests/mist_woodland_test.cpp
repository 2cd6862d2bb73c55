// The woodland: webs in corners, mushrooms, spiders, the hedgehog and what they shed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "mist_test_support.h"

namespace nivora {
namespace {

using namespace mist_test;

constexpr float W = 1280.0f;
constexpr float H = 720.0f;

const Web* web_at(const MistEffect& mist, Vec2 corner) {
  for (const Web& w : mist.webs().all())
    if (std::fabs(w.corner.x - corner.x) < 1.0f && std::fabs(w.corner.y - corner.y) < 1.0f) return &w;
  return nullptr;
}

std::size_t motes_of(const MistEffect& mist, std::uint32_t kind) {
  return static_cast<std::size_t>(std::count_if(mist.motes().all().begin(), mist.motes().all().end(),
                                                [kind](const Mote& m) { return m.kind == kind; }));
}

// A taskbar across the whole bottom: the floor has no ledge, so mushrooms grow only on windows.
Scene desktop_without_floor() {
  Scene scene = desktop(W, H);
  show_dock(scene, {0, H - 40, W, 40});
  return scene;
}

TEST(MistWebs, AWebIsWovenInTheCornerBesideATallerNeighbourOnly) {
  struct Case {
    const char* name;
    float neighbour_top;  // the left window's top is at 500
    bool web;
  };
  const Case cases[] = {{"100 px taller", 400, true}, {"20 px taller", 480, false}, {"lower", 550, false}};
  for (const Case& c : cases) {
    Scene scene = desktop(W, H);
    show_windows(scene, {{700, c.neighbour_top, 300, 650 - c.neighbour_top, 2}, {400, 500, 300, 150, 1}});
    const auto mist = make_mist(scene);
    const Web* web = web_at(*mist, {700, 500});
    EXPECT_EQ(web != nullptr, c.web) << c.name;
    if (web != nullptr) {
      EXPECT_EQ(web->dir.x, -1.0f) << "spreads left from the neighbour's side";
      EXPECT_EQ(web->dir.y, -1.0f) << "spreads upwards";
      EXPECT_GE(web->progress, 0.3f) << "a new effect starts with webs part woven";
    }
  }
}

TEST(MistWebs, TheFloorMeetsTheScreenEdgesInTwoCorners) {
  const Scene scene = desktop(W, H);
  const auto mist = make_mist(scene);
  ASSERT_EQ(mist->webs().all().size(), 2u);
  const Web* left = web_at(*mist, {0, H});
  const Web* right = web_at(*mist, {W, H});
  ASSERT_NE(left, nullptr);
  ASSERT_NE(right, nullptr);
  EXPECT_EQ(left->dir.x, 1.0f);
  EXPECT_EQ(right->dir.x, -1.0f);
}

TEST(MistWebs, MovingAWindowTearsDownItsWebWithDewAndNewCornersGetFreshWebs) {
  Scene scene = desktop(W, H);
  show_windows(scene, {{700, 400, 300, 250, 2}, {400, 500, 300, 150, 1}});
  auto mist = make_mist(scene);
  ASSERT_NE(web_at(*mist, {700, 500}), nullptr);
  const std::size_t dew_before = motes_of(*mist, shape::DROPLET);

  show_windows(scene, {{700, 400, 300, 250, 2}, {300, 500, 300, 150, 1}});
  run_steps(*mist, scene, 1);
  EXPECT_EQ(web_at(*mist, {700, 500}), nullptr);
  EXPECT_EQ(motes_of(*mist, shape::DROPLET), dew_before + 6) << "six dew drops shaken out";

  // Dragged back against a taller neighbour: a new web starts from nothing.
  show_windows(scene, {{600, 400, 300, 250, 2}, {300, 500, 300, 150, 1}});
  run_steps(*mist, scene, 1);
  const Web* fresh = web_at(*mist, {600, 500});
  ASSERT_NE(fresh, nullptr);
  EXPECT_LT(fresh->progress, 0.01f);
  EXPECT_EQ(fresh->tear, 0.0f);
}

TEST(MistWebs, AFastCursorTearsAWebThatHealsWhenLeftAlone) {
  Scene scene = desktop(W, H);
  auto mist = make_mist(scene);
  for (int i = 0; i < seconds(0.4f); ++i) {
    place_cursor(scene, {20.0f + static_cast<float>(i), H - 20.0f}, {300.0f, 0.0f});
    run_steps(*mist, scene, 1);
  }
  const float torn = web_at(*mist, {0, H})->tear;
  EXPECT_GT(torn, 0.9f);
  EXPECT_EQ(web_at(*mist, {W, H})->tear, 0.0f) << "the web in the other corner is untouched";

  place_cursor(scene, {20.0f, H - 20.0f}, {0.0f, 0.0f});  // resting on the web does not tear it
  run_steps(*mist, scene, seconds(2.9f));
  EXPECT_EQ(web_at(*mist, {0, H})->tear, torn) << "healing waits three quiet seconds";
  run_steps(*mist, scene, seconds(5));
  EXPECT_LT(web_at(*mist, {0, H})->tear, torn);
}

TEST(MistMushrooms, MushroomsOnAWindowFallWhenItMovesMoreThanHalfAPixel) {
  Scene scene = desktop_without_floor();
  show_windows(scene, {{300, 300, 500, 200, 1}});
  auto mist = make_mist(scene);
  const std::size_t grown = mist->mushrooms().size();
  ASSERT_EQ(grown, 7u) << "floor(6 × 0.65 + 4) pre-grown";
  for (const Mushroom& m : mist->mushrooms().all()) {
    EXPECT_EQ(m.owner_id, 1u);
    EXPECT_GE(m.x(), 300.0f + 14.0f);
    EXPECT_LE(m.x(), 800.0f - 14.0f);
  }

  show_windows(scene, {{300.4f, 300, 500, 200, 1}});
  run_steps(*mist, scene, 1);
  EXPECT_EQ(mist->mushrooms().size(), grown) << "0.4 px is the same place";

  show_windows(scene, {{301.0f, 300, 500, 200, 1}});
  run_steps(*mist, scene, 1);
  EXPECT_EQ(mist->mushrooms().size(), 0u);
  EXPECT_EQ(motes_of(*mist, shape::MUSHROOM), grown) << "each one falls";
}

TEST(MistMushrooms, MushroomsGrowUpToTheirLimitAndFloorMushroomsStayPut) {
  Scene scene = desktop(W, H);
  auto mist = make_mist(scene, 7, 0.65f);
  std::size_t most = 0;
  for (int i = 0; i < seconds(600); ++i) {
    run_steps(*mist, scene, 1);
    most = std::max(most, mist->mushrooms().size());
    ASSERT_EQ(motes_of(*mist, shape::MUSHROOM), 0u) << "nothing knocks floor mushrooms over";
  }
  EXPECT_EQ(most, 15u) << "floor(0.65 × 14 + 6)";
}

TEST(MistMushrooms, AFastCursorMakesAMushroomWobbleAndPuffSpores) {
  Scene scene = desktop_without_floor();
  show_windows(scene, {{300, 300, 500, 200, 1}});
  auto mist = make_mist(scene);
  const Mushroom first = mist->mushrooms().all().front();
  place_cursor(scene, {first.x(), 300.0f - first.size}, {200.0f, 0.0f});
  run_steps(*mist, scene, 1);
  EXPECT_GT(mist->mushrooms().all().front().wobble, 0.8f);
  EXPECT_GE(motes_of(*mist, shape::FLAKE), 6u);
}

// Steps until at least one spider hangs; fails the test after two simulated minutes.
void wait_for_spider(MistEffect& mist, Scene& scene) {
  ASSERT_TRUE(step_until(mist, scene, seconds(120), [&] { return !mist.spiders().all().empty(); }));
}

TEST(MistSpiders, AtMostTwoSpidersHangUnderThreeOrMoreWindowsAtMediumIntensity) {
  Scene scene = desktop(W, H);
  show_windows(scene, {{50, 100, 300, 200, 1}, {450, 120, 300, 200, 2}, {850, 90, 300, 200, 3}, {500, 400, 300, 150, 4}});
  auto mist = make_mist(scene, 3, 0.65f);
  std::size_t most = 0;
  for (int i = 0; i < seconds(600); ++i) {
    run_steps(*mist, scene, 1);
    most = std::max(most, mist->spiders().all().size());
  }
  EXPECT_EQ(most, 2u);
}

TEST(MistSpiders, ASpiderUnderALowWindowKeepsClearOfTheFloor) {
  const float s = 1.5f;
  Scene scene = desktop(W, H, s);
  // The window's bottom sits 60 × scale above the bottom of the layer.
  show_windows(scene, {{300, 300, 500, H - 60.0f * s - 300.0f, 1}});
  auto mist = make_mist(scene, 5, 1.0f);
  float longest = 0.0f;
  for (int i = 0; i < seconds(900); ++i) {
    run_steps(*mist, scene, 1);
    for (const Spider& spider : mist->spiders().all()) longest = std::max(longest, spider.length);
  }
  EXPECT_GT(longest, 10.0f * s) << "a spider came down at all";
  EXPECT_LE(longest, 20.0f * s + 0.01f);
}

TEST(MistSpiders, ASpiderClimbsAwayFromTheCursorAndFollowsItsWindow) {
  Scene scene = desktop(W, H);
  show_windows(scene, {{300, 200, 500, 200, 1}});
  auto mist = make_mist(scene, 9, 1.0f);
  wait_for_spider(*mist, scene);
  run_steps(*mist, scene, seconds(6));
  const Spider hanging = mist->spiders().all().front();
  ASSERT_GT(hanging.length, 20.0f);

  // Dragged sideways: the anchor follows and the spider starts to swing.
  show_windows(scene, {{340, 200, 500, 200, 1}});
  run_steps(*mist, scene, 1);
  const Spider dragged = mist->spiders().all().front();
  EXPECT_FLOAT_EQ(dragged.anchor().x, hanging.anchor().x + 40.0f);
  EXPECT_LT(dragged.spin, 0.0f);

  place_cursor(scene, dragged.body());
  run_steps(*mist, scene, seconds(0.3f));
  EXPECT_LT(mist->spiders().all().front().length, dragged.length - 30.0f) << "flees up its thread";

  // Resized: the spider is gone at once.
  show_windows(scene, {{340, 200, 520, 200, 1}});
  run_steps(*mist, scene, 1);
  EXPECT_TRUE(mist->spiders().all().empty());
}

TEST(MistHedgehog, CallingTheHedgehogSendsOneThatEatsTheFloorMushroomsOnItsWay) {
  Scene scene = desktop(W, H);
  auto mist = make_mist(scene, 21, 1.0f);
  ASSERT_FALSE(mist->hedgehog().hedgehog().has_value());
  const std::vector<Mushroom> before = mist->mushrooms().all();
  ASSERT_GE(before.size(), 8u);

  EXPECT_TRUE(mist->special());
  run_steps(*mist, scene, 1);
  ASSERT_TRUE(mist->hedgehog().hedgehog().has_value());
  const Hedgehog start = *mist->hedgehog().hedgehog();
  EXPECT_TRUE((start.dir > 0 && start.x < 0) || (start.dir < 0 && start.x > W)) << "enters from off screen";

  // A second call while it walks waits for the next hedgehog.
  mist->special();
  run_steps(*mist, scene, 1);
  EXPECT_TRUE(mist->hedgehog().requested());
  std::size_t spores_seen = 0;
  ASSERT_TRUE(step_until(*mist, scene, seconds(60), [&] {
    spores_seen = std::max(spores_seen, motes_of(*mist, shape::FLAKE));
    return !mist->hedgehog().hedgehog().has_value();
  }));
  EXPECT_GT(spores_seen, 0u);
  for (const Mushroom& old : before) {
    const bool still_there = std::any_of(mist->mushrooms().all().begin(), mist->mushrooms().all().end(),
                                         [&](const Mushroom& m) { return m.seed == old.seed && m.x() == old.x(); });
    EXPECT_FALSE(still_there) << "mushroom at x " << old.x() << " was passed but not eaten";
  }
  run_steps(*mist, scene, 1);
  EXPECT_TRUE(mist->hedgehog().hedgehog().has_value()) << "the waiting call brings the next one";
}

TEST(MistHedgehog, TheFirstHedgehogComesByItselfAfterSeventySeconds) {
  Scene scene = desktop(W, H);
  auto mist = make_mist(scene);
  run_steps(*mist, scene, seconds(69));
  EXPECT_FALSE(mist->hedgehog().hedgehog().has_value());
  run_steps(*mist, scene, seconds(1.1f));
  EXPECT_TRUE(mist->hedgehog().hedgehog().has_value());
  EXPECT_GE(mist->hedgehog().timer(), 120.0f) << "the next visit is two to four minutes away";
  EXPECT_LE(mist->hedgehog().timer(), 240.0f);
}

}  // namespace
}  // namespace nivora
