// The meadow on its own: flowers and seed balls, grass, the lamb and the butterfly.
#include <gtest/gtest.h>

#include <cmath>

#include "meadow_test_support.h"
#include "nivora/core/effects/meadow_life.h"
#include "nivora/core/geom.h"

namespace nivora {
namespace {

using namespace meadow_test;

constexpr float DT = 1.0f / 30.0f;

Flower flower_at(float x, std::uint32_t kind, float growth = 1.0f) {
  Flower f;
  f.x = x;
  f.kind = kind;
  f.size = 30.0f;
  f.growth = growth;
  f.ball_timer = 100.0f;
  f.lifetime = 400.0f;
  f.variation = 40.0f;
  return f;
}

// Steps every meadow pass the way the effect orders them, with a calm wind.
void run_meadow(Meadow& meadow, const Scene& scene, int steps, float gust = 0.0f) {
  for (int i = 0; i < steps; ++i) {
    meadow.grow_grass(DT, scene);
    meadow.age_flowers(DT);
    meadow.step_lamb(DT, scene);
    meadow.step_flowers({DT, i * double{DT}, gust}, scene);
    meadow.step_butterfly(DT, scene);
  }
}

TEST(MeadowLife, AFlowerNeedsRoomAndAFreeSpot) {
  const Scene wide = desktop(1280, 720);
  Meadow meadow;
  EXPECT_EQ(meadow.flower_limit(wide), 80u);
  EXPECT_EQ(meadow.flower_limit(desktop(3840, 2160)), MAX_FLOWERS);
  EXPECT_EQ(meadow.flower_limit(desktop(1280, 720, 2.0f)), 40u);
  meadow.plant(100.0f, wide);
  EXPECT_FALSE(meadow.accepts_flower(108.9f, wide));
  EXPECT_TRUE(meadow.accepts_flower(109.1f, wide));
  EXPECT_TRUE(meadow.accepts_flower(90.9f, wide));

  const Scene narrow = desktop(48, 720);  // room for three flowers
  Meadow small;
  for (float x : {5.0f, 20.0f, 35.0f}) {
    ASSERT_TRUE(small.accepts_flower(x, narrow));
    small.plant(x, narrow);
  }
  EXPECT_FALSE(small.accepts_flower(47.0f, narrow));
}

TEST(MeadowLife, PlantedFlowersTakeTheirKindAndSizeFromTheDraws) {
  const Scene scene = desktop(3840, 720);
  Meadow meadow;
  meadow.rng = 77;
  int kinds[4] = {};
  for (int i = 0; i < 140; ++i) meadow.plant(20.0f * static_cast<float>(i), scene);
  for (const Flower& f : meadow.flowers) {
    ASSERT_LT(f.kind, 4u);
    ++kinds[f.kind];
    if (f.kind == FLOWER_CLOVER) {
      EXPECT_GE(f.size, 12.0f);
      EXPECT_LT(f.size, 18.0f);
    } else {
      EXPECT_GE(f.size, 20.0f);
      EXPECT_LT(f.size, 36.0f);
    }
    EXPECT_GE(f.lifetime, 240.0f);
    EXPECT_LT(f.lifetime, 480.0f);
    EXPECT_EQ(f.growth, 0.0f);
  }
  for (int count : kinds) EXPECT_GT(count, 10);
}

TEST(MeadowLife, FlowersGrowBloomTurnToSeedBallsAndWilt) {
  const Scene scene = desktop(1280, 720);
  Meadow meadow;
  meadow.flowers = {flower_at(200.0f, FLOWER_DANDELION, 0.0f), flower_at(400.0f, FLOWER_DAISY, 0.0f)};
  meadow.flowers[0].ball_timer = 20.0f;
  run_meadow(meadow, scene, seconds(34));
  EXPECT_LT(meadow.flowers[0].growth, 1.0f);
  run_meadow(meadow, scene, seconds(2));
  EXPECT_EQ(meadow.flowers[0].growth, 1.0f) << "grown in 35 seconds";
  EXPECT_FALSE(meadow.flowers[0].seed_ball);
  run_meadow(meadow, scene, seconds(21));
  EXPECT_TRUE(meadow.flowers[0].seed_ball) << "after its bloom time";
  EXPECT_FALSE(meadow.flowers[1].seed_ball) << "only dandelions go to seed";

  for (Flower& f : meadow.flowers) f.age = f.lifetime;
  run_meadow(meadow, scene, seconds(4));
  EXPECT_FALSE(meadow.flowers[0].seed_ball) << "a wilting flower keeps no seed ball";
  EXPECT_NEAR(meadow.flowers[1].growth, 0.5f, 0.02f) << "wilts by an eighth per second";
  run_meadow(meadow, scene, seconds(4) + 1);
  EXPECT_TRUE(meadow.flowers.empty()) << "gone eight seconds after its lifetime";
}

TEST(MeadowLife, TheCursorBurstsASeedBallIntoTheBurstList) {
  Scene scene = desktop(1280, 720);
  Meadow meadow;
  meadow.flowers = {flower_at(300.0f, FLOWER_DANDELION), flower_at(340.0f, FLOWER_DANDELION),
                    flower_at(600.0f, FLOWER_DANDELION)};
  for (Flower& f : meadow.flowers) f.seed_ball = true;
  meadow.flowers[1].seed_ball = false;  // in bloom: brushed but nothing to burst
  place_cursor(scene, {320.0f, 700.0f}, {300.0f, 0.0f});
  meadow.step_flowers({DT, 1.0, 0.0f}, scene);
  ASSERT_EQ(meadow.bursts.size(), 1u);
  EXPECT_FLOAT_EQ(meadow.bursts[0].x, 300.0f);
  EXPECT_FLOAT_EQ(meadow.bursts[0].y, 720.0f - 30.0f);
  EXPECT_FALSE(meadow.flowers[0].seed_ball);
  EXPECT_EQ(meadow.flowers[0].growth, 0.4f);
  EXPECT_EQ(meadow.flowers[0].ball_timer, 60.0f);
  EXPECT_EQ(meadow.flowers[1].growth, 1.0f);
  EXPECT_GT(meadow.flowers[1].sway_vel, meadow.flowers[2].sway_vel) << "brushed flowers bend with the cursor";
  EXPECT_TRUE(meadow.flowers[2].seed_ball);
}

TEST(MeadowLife, AStrongGustBurstsSeedBallsInBands) {
  const Scene scene = desktop(1280, 720);
  Meadow meadow;
  // At clock 0 the band test is sin(0.37 x) > 0.9: true at x = π/0.74, false half a band further.
  const float in_band = 3.14159265f / 0.74f;
  meadow.flowers = {flower_at(in_band, FLOWER_DANDELION), flower_at(in_band + 3.14159265f / 0.37f, FLOWER_DANDELION)};
  for (Flower& f : meadow.flowers) f.seed_ball = true;
  meadow.step_flowers({DT, 0.0, 0.6f}, scene);
  EXPECT_TRUE(meadow.bursts.empty()) << "a gust of 0.6 is not enough";
  meadow.step_flowers({DT, 0.0, 0.7f}, scene);
  ASSERT_EQ(meadow.bursts.size(), 1u);
  EXPECT_FLOAT_EQ(meadow.bursts[0].y, 720.0f - 30.0f);
  EXPECT_EQ(meadow.flowers[0].ball_timer, 80.0f);
  EXPECT_TRUE(meadow.flowers[1].seed_ball);
}

TEST(MeadowLife, WithoutAFloorSpanTheMeadowIsEmptyAndDrawsNoGrass) {
  Scene scene = desktop(1280, 720);
  show_dock(scene, {0, 672, 1280, 48});  // the taskbar covers the whole bottom edge
  Meadow meadow;
  meadow.flowers = {flower_at(300.0f, FLOWER_DAISY)};
  run_meadow(meadow, scene, 1);
  EXPECT_TRUE(meadow.flowers.empty());
  FrameOutput out;
  meadow.render(scene, out);
  EXPECT_TRUE(out.instances.empty());

  // A taskbar in the middle leaves the floor on both sides.
  show_dock(scene, {400, 672, 480, 48});
  meadow.flowers = {flower_at(300.0f, FLOWER_DAISY), flower_at(600.0f, FLOWER_DAISY)};
  run_meadow(meadow, scene, seconds(60));
  ASSERT_EQ(meadow.flowers.size(), 1u);
  EXPECT_EQ(meadow.flowers[0].x, 300.0f);
  out.clear();
  meadow.render(scene, out);
  for (const Instance& inst : out.instances) {
    EXPECT_TRUE(inst.pos.x < 400.0f || inst.pos.x > 880.0f) << "nothing grows under the taskbar";
  }
}

TEST(MeadowLife, GrassGrowsOverMinutesAndRestartsWhenTheWidthChanges) {
  Scene scene = desktop(1280, 720);
  Meadow meadow;
  meadow.lamb_timer = 1e9f;  // no grazing, no visitors
  meadow.butterfly_timer = 1e9f;
  run_meadow(meadow, scene, 1);
  ASSERT_EQ(meadow.grass.size(), 118u);  // ceil(1280 / 11) + 1
  EXPECT_NEAR(meadow.grass[0], 0.15f + DT / 240.0f, 1e-6f);
  run_meadow(meadow, scene, seconds(240));
  EXPECT_EQ(meadow.grass[50], 1.0f);
  FrameOutput out;
  meadow.render(scene, out);
  EXPECT_GE(out.instances.size(), 116u) << "a tuft every 11 pixels";
  for (const Instance& inst : out.instances) {
    EXPECT_EQ(inst.shape, shape::FLOWER);
    EXPECT_GE(inst.seed, 400.0f);
    EXPECT_NEAR(inst.pos.y + inst.size, 720.0f, 1e-3f) << "tufts stand on the floor";
    EXPECT_LE(2.0f * inst.size, 18.0f);
  }

  scene.width = 1000;
  compute_edges(scene);
  run_meadow(meadow, scene, 1);
  ASSERT_EQ(meadow.grass.size(), 92u);
  EXPECT_NEAR(meadow.grass[50], 0.15f + DT / 240.0f, 1e-6f);
}

TEST(MeadowLife, TheLambComesForALushMeadowAndEatsWhatItPasses) {
  Scene scene = desktop(1280, 720);
  Meadow meadow;
  meadow.rng = 5;
  // The timer runs out after two minutes, but the grass is lush only from 168 s on.
  int arrival = 0;
  while (!meadow.lamb && arrival < seconds(200)) {
    run_meadow(meadow, scene, 1);
    ++arrival;
  }
  ASSERT_TRUE(meadow.lamb.has_value());
  EXPECT_GE(arrival, seconds(168));
  EXPECT_LE(arrival, seconds(169));
  const Lamb lamb = *meadow.lamb;
  EXPECT_TRUE((lamb.dir > 0 && lamb.x == -30.0f) || (lamb.dir < 0 && lamb.x == 1310.0f));

  // A row of flowers across its path, one tall bloom kept out of reach by being behind it.
  for (int i = 0; i < 20; ++i) meadow.flowers.push_back(flower_at(200.0f + 40.0f * static_cast<float>(i), FLOWER_DAISY));
  int steps = 0;
  while (meadow.lamb && steps < seconds(120)) {
    run_meadow(meadow, scene, 1);
    ++steps;
  }
  EXPECT_FALSE(meadow.lamb.has_value()) << "it walks off the far side";
  EXPECT_TRUE(meadow.flowers.empty()) << "every flower on its way was eaten";
  int grazed = 0;
  for (float g : meadow.grass) grazed += g < 0.5f ? 1 : 0;  // cropped to 0.1, regrowing since
  EXPECT_GT(grazed, 100) << "the grass along its way is cropped";
  EXPECT_GE(meadow.lamb_timer, 180.0f);
  EXPECT_LT(meadow.lamb_timer, 300.0f);
}

TEST(MeadowLife, AFullMeadowBringsTheLambBeforeTheGrassIsLush) {
  Scene scene = desktop(1280, 720);
  Meadow meadow;
  meadow.lamb_timer = 1.0f;
  for (int i = 0; i < 48; ++i) meadow.flowers.push_back(flower_at(10.0f + 20.0f * static_cast<float>(i), FLOWER_DAISY));
  run_meadow(meadow, scene, seconds(0.9f));
  EXPECT_FALSE(meadow.lamb.has_value()) << "never while the timer runs";
  run_meadow(meadow, scene, seconds(0.2f));
  EXPECT_TRUE(meadow.lamb.has_value()) << "48 flowers are 60 % of the limit of 80";
}

TEST(MeadowLife, CallingBringsOneButterflyAndRestartsAPresentOne) {
  const Scene scene = desktop(1280, 720);
  Meadow meadow;
  meadow.call_butterfly();
  meadow.call_butterfly();
  EXPECT_FALSE(meadow.butterfly.has_value());
  run_meadow(meadow, scene, 1);
  ASSERT_TRUE(meadow.butterfly.has_value()) << "on the next step";
  EXPECT_FALSE(meadow.call_pending) << "two calls in a row bring one butterfly";
  const Butterfly b = *meadow.butterfly;
  EXPECT_TRUE(b.pos.x == -20.0f || b.pos.x == 1300.0f);
  EXPECT_GE(b.pos.y, 0.4f * 720.0f);
  EXPECT_LT(b.pos.y, 0.8f * 720.0f);
  EXPECT_GE(b.lifetime, 35.0f);
  EXPECT_LT(b.lifetime, 55.0f);

  run_meadow(meadow, scene, seconds(10));
  meadow.call_butterfly();
  EXPECT_EQ(meadow.butterfly->age, 0.0f);
  EXPECT_TRUE(meadow.call_pending) << "the call waits for the next butterfly";

  // Once it has flown off, the waiting call brings the next one at once.
  int steps = 0;
  while (meadow.butterfly && steps < seconds(200)) {
    run_meadow(meadow, scene, 1);
    ++steps;
  }
  ASSERT_FALSE(meadow.butterfly.has_value());
  run_meadow(meadow, scene, 1);
  EXPECT_TRUE(meadow.butterfly.has_value());
  EXPECT_FALSE(meadow.call_pending);
}

TEST(MeadowLife, AButterflyVisitsFlowersAndTakesOffWhenTheCursorComes) {
  Scene scene = desktop(1280, 720);
  Meadow meadow;
  meadow.rng = 11;
  meadow.flowers = {flower_at(500.0f, FLOWER_TULIP), flower_at(700.0f, FLOWER_CLOVER)};
  meadow.call_butterfly();
  int steps = 0;
  while (steps < seconds(40) && !(meadow.butterfly && meadow.butterfly->rest > 0.0f)) {
    run_meadow(meadow, scene, 1);
    ++steps;
  }
  ASSERT_TRUE(meadow.butterfly && meadow.butterfly->rest > 0.0f) << "it found the tulip within 40 s";
  EXPECT_EQ(meadow.butterfly->target, 0u) << "clover does not attract it";
  EXPECT_NEAR(meadow.butterfly->pos.x, 500.0f, 20.0f);

  place_cursor(scene, {meadow.butterfly->pos.x + 30.0f, meadow.butterfly->pos.y}, {});
  run_meadow(meadow, scene, 1);
  EXPECT_EQ(meadow.butterfly->rest, 0.0f);
  EXPECT_EQ(meadow.butterfly->mode, BUTTERFLY_WANDERING);
  EXPECT_LT(meadow.butterfly->vel.y, 0.0f) << "it flutters up";
}

TEST(MeadowLife, AButterflyHeadingForAFlowerThatIsGoneWandersOn) {
  const Scene scene = desktop(1280, 720);
  Meadow meadow;
  Butterfly b;
  b.mode = BUTTERFLY_VISITING;
  b.target = 3;
  b.pos = {600.0f, 400.0f};
  b.lifetime = 50.0f;
  meadow.butterfly = b;
  run_meadow(meadow, scene, 30);
  ASSERT_TRUE(meadow.butterfly.has_value());
  EXPECT_EQ(meadow.butterfly->mode, BUTTERFLY_WANDERING);
  EXPECT_TRUE(std::isfinite(meadow.butterfly->pos.x) && std::isfinite(meadow.butterfly->pos.y));
}

// Butterflies one after another over simulated minutes, with a meadow in bloom:
// how much of their lives they spend on flowers, and where they fly.
TEST(MeadowLife, ButterfliesRestOnFlowersAndNeverLeaveTheLayerOrSinkBelowTheFloor) {
  struct Case {
    const char* name;
    float scale;
    bool cursor;
    Vec2 (*cursor_at)(float t, const Scene& scene);
  };
  const Case cases[] = {
      {"cursor resting mid-screen", 1.0f, true, [](float, const Scene& sc) { return Vec2{sc.width / 2, sc.height / 2}; }},
      {"cursor circling", 1.0f, true,
       [](float t, const Scene& sc) {
         return Vec2{sc.width / 2 + 250.0f * std::cos(0.9f * t), 0.45f * sc.height + 250.0f * std::sin(0.9f * t)};
       }},
      {"cursor working near the meadow", 1.0f, true,
       [](float t, const Scene& sc) { return Vec2{sc.width * (0.5f + 0.4f * std::sin(0.05f * t)), sc.height - 150.0f}; }},
      {"no cursor, 2x", 2.0f, false, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Scene scene = desktop(1440 * c.scale, 900 * c.scale, c.scale);
    const float s = c.scale;
    Meadow meadow;
    meadow.rng = 2024;
    meadow.lamb_timer = 1e9f;
    for (int i = 0; i < 24; ++i) {
      meadow.flowers.push_back(flower_at((40.0f + 57.0f * static_cast<float>(i)) * s, i % 2 ? FLOWER_TULIP : FLOWER_DAISY));
      meadow.flowers.back().size *= s;
      meadow.flowers.back().lifetime = 1e9f;
    }
    int alive = 0, resting = 0, strays = 0, sunk = 0;
    bool entered = false;
    for (int i = 0; i < seconds(900); ++i) {
      if (c.cursor) place_cursor(scene, c.cursor_at(static_cast<float>(i) / 30.0f, scene), {20.0f, 0.0f});
      if (!meadow.butterfly) {
        meadow.call_butterfly();
        entered = false;
      }
      run_meadow(meadow, scene, 1);
      if (!meadow.butterfly) continue;
      const Butterfly& b = *meadow.butterfly;
      ++alive;
      resting += b.rest > 0.0f ? 1 : 0;
      entered = entered || (b.pos.x >= 0.0f && b.pos.x <= scene.width);
      const bool visiting = entered && b.age <= b.lifetime;
      strays += visiting && (b.pos.x < 0.0f || b.pos.x > scene.width || b.pos.y < 0.0f) ? 1 : 0;
      sunk += b.pos.y > scene.height - 10.0f * s ? 1 : 0;  // its wings would cross the floor
    }
    ASSERT_GT(alive, seconds(600));
    const float rest_share = static_cast<float>(resting) / static_cast<float>(alive);
    EXPECT_GE(rest_share, 0.2f);
    EXPECT_EQ(strays, 0) << "steps spent off the layer before its time was up";
    EXPECT_EQ(sunk, 0) << "steps with its wings below the floor";
  }
}

TEST(MeadowLife, AButterflyKeepsToItsFlowerWhenOthersGoAndPicksAnotherWhenItsOwnGoes) {
  const Scene scene = desktop(1280, 720);
  Meadow meadow;
  meadow.rng = 5;
  meadow.lamb_timer = 1e9f;
  meadow.flowers = {flower_at(200.0f, FLOWER_TULIP), flower_at(600.0f, FLOWER_DAISY), flower_at(1000.0f, FLOWER_TULIP)};
  Butterfly b;
  b.mode = BUTTERFLY_VISITING;
  b.target = 2;
  b.target_x = 1000.0f;
  b.pos = {640.0f, 300.0f};
  b.lifetime = 50.0f;
  meadow.butterfly = b;

  meadow.flowers.erase(meadow.flowers.begin());  // an earlier flower goes: the indices shift
  run_meadow(meadow, scene, 1);
  ASSERT_EQ(meadow.butterfly->mode, BUTTERFLY_VISITING);
  EXPECT_EQ(meadow.butterfly->target_x, 1000.0f) << "still heading for the same flower";
  EXPECT_EQ(meadow.butterfly->target, 1u);

  meadow.flowers.pop_back();  // its own flower is eaten
  run_meadow(meadow, scene, 1);
  ASSERT_EQ(meadow.butterfly->mode, BUTTERFLY_VISITING) << "it picks another at once";
  EXPECT_EQ(meadow.butterfly->target_x, 600.0f);
  const bool landed = [&] {
    for (int i = 0; i < seconds(20); ++i) {
      run_meadow(meadow, scene, 1);
      if (meadow.butterfly->rest > 0.0f) return true;
    }
    return false;
  }();
  EXPECT_TRUE(landed);
  EXPECT_NEAR(meadow.butterfly->pos.x, 600.0f, 15.0f);

  meadow.flowers.clear();  // the flower under a resting butterfly goes
  run_meadow(meadow, scene, 1);
  EXPECT_EQ(meadow.butterfly->rest, 0.0f);
  EXPECT_EQ(meadow.butterfly->mode, BUTTERFLY_WANDERING);
}

TEST(MeadowLife, RenderedMeadowCarriesEachShapesData) {
  Scene scene = desktop(1280, 720);
  Meadow meadow;
  meadow.flowers = {flower_at(100.0f, FLOWER_DANDELION), flower_at(200.0f, FLOWER_CLOVER, 0.5f),
                    flower_at(300.0f, FLOWER_DANDELION, 0.04f)};
  meadow.flowers[0].seed_ball = true;
  meadow.flowers[0].variation = 99.999994f;  // would round up into the next kind
  meadow.flowers[1].sway = -0.3f;
  meadow.lamb = Lamb{500.0f, -1.0f, 3.0f, 1.2f};
  Butterfly b;
  b.pos = {800.0f, 300.0f};
  b.vel = {600.0f, 0.0f};
  b.age = 2.0f;
  b.rest = 1.0f;
  b.seed = 12.0f;
  meadow.butterfly = b;
  FrameOutput out;
  meadow.render(scene, out);
  ASSERT_EQ(out.instances.size(), 4u) << "no grass yet, a seedling below 0.05 is not drawn";

  const Instance& ball = out.instances[0];
  EXPECT_EQ(ball.shape, shape::FLOWER);
  EXPECT_EQ(std::floor(ball.seed / 100.0f), 3.0f);
  EXPECT_EQ(ball.aux, 2.0f);
  EXPECT_FLOAT_EQ(ball.size, 15.0f);
  EXPECT_FLOAT_EQ(ball.pos.y, 705.0f);

  const Instance& clover = out.instances[1];
  EXPECT_FLOAT_EQ(clover.seed, 240.0f);
  EXPECT_EQ(clover.aux, 0.5f);
  EXPECT_EQ(clover.color.r, -0.3f);
  EXPECT_FLOAT_EQ(clover.size, 0.65f * 15.0f);

  const Instance& lamb = out.instances[2];
  EXPECT_EQ(lamb.shape, shape::LAMB);
  EXPECT_EQ(lamb.seed, -1.0f);
  EXPECT_FLOAT_EQ(lamb.aux, -2.2f) << "grazing: head down";
  EXPECT_FLOAT_EQ(lamb.pos.y, 720.0f - 17.6f);

  const Instance& butterfly = out.instances[3];
  EXPECT_EQ(butterfly.shape, shape::BUTTERFLY);
  EXPECT_EQ(butterfly.aux, 4.0f) << "slow wing beat while resting";
  EXPECT_FLOAT_EQ(butterfly.rot, 0.4f);
  for (const Instance& inst : out.instances) EXPECT_EQ(inst.layer, LAYER_FREE);
}

}  // namespace
}  // namespace nivora
