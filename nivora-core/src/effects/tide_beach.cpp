/*
 * Runs the beach life of the tide effect (objects on the wet sand, a crab, a paper boat and a
 * leaping fish) and turns it into render instances. Each step function reads and writes the shared
 * TideState: its random stream, dry-column flags, sand and water heights, and optional crab, boat
 * and fish slots that stay empty until a spawn fills them. Objects, the crab and the fish only
 * spawn on a wet column picked by random_wet_x, and a column that dries washes objects away and
 * turns the crab back. render_beach_life reads the same state afterwards and appends objects,
 * crab, boat and fish in that order.
 */
#include "nivora/core/effects/tide_beach.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace nivora {
namespace {

constexpr float TWO_PI = 2.0f * std::numbers::pi_v<float>;

// Beach objects.
constexpr float OBJECT_SPAWN_MIN = 5.0f;
constexpr float OBJECT_SPAWN_SPREAD = 7.0f;
constexpr float SHELL_SHARE = 0.45f;
constexpr float STARFISH_SHARE = 0.7f;  // cumulative: shells below 0.45, starfish below 0.7, then pebbles
constexpr float FADE_IN_RATE = 1.5f;
constexpr float FADE_OUT_RATE = 0.8f;
constexpr float HIGH_TIDE = 0.9f;            // normalised tide level above which the sea takes objects
constexpr float HIGH_TIDE_TAKE_RATE = 0.004f;  // per second
constexpr float FLICK_SPEED = 60.0f;
constexpr float FLICK_REACH = 2.5f;  // in object sizes
constexpr float FLICK_LIFT_SPEED = 120.0f;
constexpr float FLICK_TURN = 1.6f;
constexpr float LIFT_GRAVITY = 600.0f;
constexpr float OBJECT_SINK = 0.55f;  // share of the size the object's centre sits above the sand
constexpr float SUBMERGED_MARGIN = 0.5f;
// Object sizes: MIN + up to SPREAD for each kind; a shape variation in [0, SEED_RANGE).
constexpr float SHELL_SIZE_MIN = 9.0f;
constexpr float SHELL_SIZE_SPREAD = 4.0f;
constexpr float STARFISH_SIZE_MIN = 10.0f;
constexpr float STARFISH_SIZE_SPREAD = 4.0f;
constexpr float PEBBLE_SIZE_MIN = 6.0f;
constexpr float PEBBLE_SIZE_SPREAD = 3.0f;
constexpr float SEED_RANGE = 100.0f;
// Under water an object looks cooler and fainter.
constexpr Rgba SUBMERGED_TINT = {0.78f, 0.9f, 0.98f, 0.8f};

// Crab.
constexpr float CRAB_FIRST_PAUSE = 2.0f;
constexpr float CRAB_NOTICE = 150.0f;
constexpr float CRAB_HIDE_DISTANCE = 45.0f;
constexpr float CRAB_HIDE_MIN = 5.0f;
constexpr float CRAB_HIDE_SPREAD = 4.0f;
constexpr float CRAB_FLEE_SPEED = 130.0f;
constexpr float CRAB_WALK_SPEED = 35.0f;
constexpr float CRAB_EMERGE_RATE = 2.0f;
constexpr float CRAB_DIG_RATE = 3.0f;
constexpr float CRAB_PAUSE_RATE = 0.25f;  // pauses per second of walking
constexpr float CRAB_PAUSE_MIN = 1.0f;
constexpr float CRAB_PAUSE_SPREAD = 3.0f;
constexpr float CRAB_EDGE_MARGIN = 10.0f;
constexpr float CRAB_STRIDE = 6.0f;  // pixels per walk cycle unit
constexpr float CRAB_SIZE = 15.0f;
constexpr float CRAB_RAISE = 11.25f;
constexpr float CRAB_SINK = 18.0f;
constexpr float CRAB_BURIED = 0.99f;

// Paper boat.
constexpr float BOAT_LAUNCH_MIN = 90.0f;
constexpr float BOAT_LAUNCH_SPREAD = 110.0f;
constexpr float BOAT_START_OFFSET = 20.0f;
constexpr float BOAT_CRUISE = 28.0f;
constexpr float BOAT_CURSOR_REACH = 90.0f;
constexpr float BOAT_CURSOR_PUSH = 220.0f;
constexpr float BOAT_SPEED_RELAX = 0.6f;
constexpr float BOAT_BOB_RELAX = 8.0f;
constexpr float BOAT_TILT_REACH = 8.0f;
constexpr float BOAT_MAX_TILT = 0.5f;
constexpr float BOAT_GONE_OFFSET = 60.0f;
constexpr float BOAT_SIZE = 20.0f;
constexpr float BOAT_RAISE = 9.0f;

// Fish.
constexpr float FISH_JUMP_MIN = 25.0f;
constexpr float FISH_JUMP_SPREAD = 35.0f;
constexpr float FISH_START_DEPTH = 4.0f;
constexpr float FISH_SPEED_MIN = 50.0f;
constexpr float FISH_SPEED_SPREAD = 40.0f;
constexpr float FISH_LEAP_MIN = 220.0f;
constexpr float FISH_LEAP_SPREAD = 80.0f;
constexpr float FISH_GRAVITY = 600.0f;
constexpr float FISH_DIVE_PUSH = 120.0f;
constexpr float FISH_GONE_BELOW = 20.0f;
// The splashes of its leap and of its dive: droplets and their lift.
constexpr int FISH_LEAP_SPLASH = 4;
constexpr float FISH_LEAP_SPLASH_LIFT = 0.6f;
constexpr int FISH_DIVE_SPLASH = 8;
constexpr float FISH_DIVE_SPLASH_LIFT = 0.8f;
constexpr float FISH_SIZE = 13.0f;

// +1 for zero and up: a boat always has a heading.
float heading(float v) { return v < 0.0f ? -1.0f : 1.0f; }
// Unlike heading, zero gives zero, so a cursor straight above the boat pushes nothing and a fish
// with no sideways speed splashes with no sideways throw.
float sign_of(float v) { return v > 0.0f ? 1.0f : (v < 0.0f ? -1.0f : 0.0f); }

// The timer is rearmed before the limit and wet checks, so a full or fully dry beach waits another
// 5 to 12 seconds before the next attempt. Sizes come out as, e.g., 9 to 13 for a shell before
// scaling, with the rotation in [-0.5, 0.5).
void spawn_object(TideState& tide, float dt) {
  tide.object_timer -= dt;
  if (tide.object_timer > 0.0f) return;
  tide.object_timer = OBJECT_SPAWN_MIN + OBJECT_SPAWN_SPREAD * tide.random_unit();
  // Only unwashed objects count, so the ones still fading out do not hold back a new one.
  if (tide.unwashed_objects() >= tide.object_limit()) return;
  const std::optional<float> x = tide.random_wet_x();
  if (!x) return;
  BeachObject o;
  o.x = *x;
  const float kind = tide.random_unit();
  if (kind < SHELL_SHARE) {
    o.shape = shape::SHELL;
    o.size = SHELL_SIZE_MIN + SHELL_SIZE_SPREAD * tide.random_unit();
  } else if (kind < STARFISH_SHARE) {
    o.shape = shape::STARFISH;
    o.size = STARFISH_SIZE_MIN + STARFISH_SIZE_SPREAD * tide.random_unit();
  } else {
    o.shape = shape::PEBBLE;
    o.size = PEBBLE_SIZE_MIN + PEBBLE_SIZE_SPREAD * tide.random_unit();
  }
  o.size *= tide.scale;
  o.rot = tide.random_unit() - 0.5f;
  o.seed = SEED_RANGE * tide.random_unit();
  tide.objects.push_back(o);
}

// False whenever no cursor is present, whatever velocity is stored.
bool cursor_fast(const Scene& scene, float limit) {
  return scene.cursor_present && std::hypot(scene.cursor_velocity.x, scene.cursor_velocity.y) > limit;
}

float distance(Vec2 a, Vec2 b) { return std::hypot(a.x - b.x, a.y - b.y); }

}  // namespace

// Unwashed objects fade in over 2/3 s; washed ones fade at 0.8 per second and are erased at zero,
// e.g. 1.25 s from full alpha. Objects that are fading out can still be flicked.
void step_beach_objects(TideState& tide, float dt, const Scene& scene) {
  const float s = tide.scale;
  spawn_object(tide, dt);
  // The level mapped to 0..1 exceeds 0.9 only while the sine is above 0.8, about a fifth of each
  // tide cycle.
  const bool high_tide = 0.5f * tide.tide_sine() + 0.5f > HIGH_TIDE;
  const bool flicking = cursor_fast(scene, FLICK_SPEED * s);
  for (BeachObject& o : tide.objects) {
    if (o.washed) {
      o.alpha -= FADE_OUT_RATE * dt;
    } else {
      o.alpha = std::min(1.0f, o.alpha + FADE_IN_RATE * dt);
      // An object whose column has dried is washed at once, without the random chance.
      if (tide.is_dry(tide.column_of(o.x))) {
        o.washed = true;
      } else if (high_tide && tide.random_unit() < HIGH_TIDE_TAKE_RATE * dt) {
        o.washed = true;
      }
    }
    // The flick test point sits a full size above the sand, higher than the drawn centre at 0.55
    // size.
    const Vec2 rest{o.x, tide.height - tide.sand_at(o.x) - o.size};
    // Only a resting object (lift 0) can be flicked, so a cursor cannot keep one in the air. The
    // reach is 2.5 sizes, e.g. 25 px for a size-10 shell.
    if (flicking && o.lift <= 0.0f && distance(scene.cursor, rest) < FLICK_REACH * o.size) {
      o.lift_vel = FLICK_LIFT_SPEED * s;
      // Adds a turn drawn uniformly from [-0.8, 0.8) radians.
      o.rot += FLICK_TURN * tide.random_unit() - 0.5f * FLICK_TURN;
    }
    // Gravity brings the lift back. With a 120 launch and 600 gravity (both × scale), the peak is
    // 120²/(2·600) = 12 × scale and it lands after 0.4 s.
    o.lift_vel -= LIFT_GRAVITY * s * dt;
    o.lift = std::max(0.0f, o.lift + o.lift_vel * dt);
    // Clamping at the sand and zeroing the velocity lands the object, instead of letting speed
    // build up below ground.
    if (o.lift == 0.0f) o.lift_vel = 0.0f;
  }
  std::erase_if(tide.objects, [](const BeachObject& o) { return o.washed && o.alpha <= 0.0f; });
}

// When there is no crab, each step tries to place one on a wet column with a 2 s pause, and then
// returns. After that, a cursor within 150 makes it emerge and either flee, or hide if the cursor
// is within 45. Hiding digs in for 5 to 9 s without moving and then relocates it. Otherwise it
// wanders with random pauses.
void step_crab(TideState& tide, float dt, const Scene& scene) {
  if (!tide.crab) {
    if (const std::optional<float> x = tide.random_wet_x()) {
      TideCrab crab;
      crab.x = *x;
      crab.pause = CRAB_FIRST_PAUSE;
      tide.crab = crab;
    }
    return;
  }
  TideCrab& crab = *tide.crab;
  const float s = tide.scale;
  const Vec2 home{crab.x, tide.height - tide.sand_at(crab.x)};
  const bool near = scene.cursor_present && distance(scene.cursor, home) < CRAB_NOTICE * s;
  if (near && crab.hide <= 0.0f) {
    crab.dig = std::max(0.0f, crab.dig - CRAB_EMERGE_RATE * dt);
    if (distance(scene.cursor, home) < CRAB_HIDE_DISTANCE * s) {
      crab.hide = CRAB_HIDE_MIN + CRAB_HIDE_SPREAD * tide.random_unit();  // still takes this step's move
    } else {
      // It runs away from the cursor: a cursor to its right gives -1. The pause is cleared so it
      // starts at once. Flee speed holds until the cursor is out of range, and then the walk
      // branch resets the speed.
      crab.dir = scene.cursor.x - crab.x > 0.0f ? -1.0f : 1.0f;
      crab.pause = 0.0f;
      crab.speed = CRAB_FLEE_SPEED * s;
    }
  } else if (crab.hide > 0.0f) {
    crab.dig = std::min(1.0f, crab.dig + CRAB_DIG_RATE * dt);
    crab.hide -= dt;
    if (crab.hide <= 0.0f) {
      // If no column is wet, it reappears where it dug in. The dig then falls at the emerge rate,
      // from 1 to 0 in 0.5 s.
      if (const std::optional<float> x = tide.random_wet_x()) crab.x = *x;
    }
    return;
  } else {
    crab.dig = std::max(0.0f, crab.dig - CRAB_EMERGE_RATE * dt);
    if (crab.pause > 0.0f) {
      crab.pause -= dt;
      crab.speed = 0.0f;
    } else {
      crab.speed = CRAB_WALK_SPEED * s;
      // The chance is 0.25 × dt per step, about one pause every 4 s of walking. Each pause lasts 1
      // to 4 s and turns it around half the time.
      if (tide.random_unit() < CRAB_PAUSE_RATE * dt) {
        crab.pause = CRAB_PAUSE_MIN + CRAB_PAUSE_SPREAD * tide.random_unit();
        if (tide.random_unit() < 0.5f) crab.dir = -crab.dir;
      }
    }
  }
  const float next = crab.x + crab.dir * crab.speed * dt;
  const float margin = CRAB_EDGE_MARGIN * s;
  // A refused move keeps x and only reverses direction, so the crab turns at the margin or at dry
  // sand and walks back on the next step.
  if (next < margin || next > tide.width - margin || tide.is_dry(tide.column_of(next))) {
    crab.dir = -crab.dir;
  } else {
    crab.x = next;
  }
  // The legs repeat every 2π/3 of phase, so wrapping at 2π keeps the phase small and the stride exact.
  crab.walk_phase = std::fmod(crab.walk_phase + dt * crab.speed / (CRAB_STRIDE * s), TWO_PI);
}

// A boat launches when the timer runs out or when special() has set the request. Either way the
// timer is reset to 90 to 200 s, and it only counts down while no boat is out. The boat starts 20
// px off a random side, heading inward at cruise speed.
void step_boat(TideState& tide, float dt, const Scene& scene) {
  const float s = tide.scale;
  if (!tide.boat) {
    tide.boat_timer -= dt;
    if (tide.boat_timer > 0.0f && !tide.boat_requested) return;
    tide.boat_requested = false;
    tide.boat_timer = BOAT_LAUNCH_MIN + BOAT_LAUNCH_SPREAD * tide.random_unit();
    TideBoat boat;
    if (tide.random_unit() < 0.5f) {
      boat.x = -BOAT_START_OFFSET * s;
      boat.vel = BOAT_CRUISE * s;
    } else {
      boat.x = tide.width + BOAT_START_OFFSET * s;
      boat.vel = -BOAT_CRUISE * s;
    }
    boat.y = tide.height - tide.level;
    tide.boat = boat;
    return;
  }
  TideBoat& boat = *tide.boat;
  // A cursor within 90 pushes it away at 220 per second squared. A strong enough push reverses it,
  // and it then cruises in the new direction.
  if (scene.cursor_present && distance(scene.cursor, {boat.x, boat.y}) < BOAT_CURSOR_REACH * s) {
    boat.vel += sign_of(boat.x - scene.cursor.x) * BOAT_CURSOR_PUSH * s * dt;
  }
  // The speed relaxes toward cruise speed in its current heading. At dt = 1/30 the factor is 1 −
  // e^(−0.02) ≈ 0.02 per step.
  boat.vel += (heading(boat.vel) * BOAT_CRUISE * s - boat.vel) * (1.0f - std::exp(-BOAT_SPEED_RELAX * dt));
  boat.x += boat.vel * dt;
  // Column lookups need at least one column. With none, the boat keeps its height and sits level.
  if (tide.columns() > 0) {
    // It floats on the water where the water stands above the sand and rests on the
    // sand where the tide has left it dry; it never sinks into the beach.
    const std::size_t c = tide.column_of(boat.x);
    const float sand_top = tide.height - tide.sand_at(boat.x);
    const float target = tide.is_dry(c) ? boat.y : std::min(tide.height - tide.water_at(c), sand_top);
    // At dt = 1/30 the boat covers about 23% of the gap to its target each step.
    boat.y += (target - boat.y) * (1.0f - std::exp(-BOAT_BOB_RELAX * dt));
    boat.y = std::min(boat.y, sand_top);
    const float reach = BOAT_TILT_REACH * s;
    const auto surface = [&](float x) { return std::max(tide.water_at_x(x), tide.sand_at(x)); };
    // A central difference over 8 px either side of the boat, in heights that count up from the
    // bottom. atan turns it into an angle, clamped to ±0.5 rad.
    const float slope = (surface(boat.x - reach) - surface(boat.x + reach)) / (2.0f * reach);
    boat.tilt = std::clamp(std::atan(slope), -BOAT_MAX_TILT, BOAT_MAX_TILT);
  } else {
    boat.tilt = 0.0f;
  }
  const float gone = BOAT_GONE_OFFSET * s;
  // The boat is removed 60 px past either edge, which frees the slot for the next launch.
  if (boat.x <= -gone || boat.x >= tide.width + gone) tide.boat.reset();
}

// Like the objects, the timer is rearmed before the wet check. The fish starts 4 px under the
// surface and leaps upward (negative y) at 220 to 300. With 600 gravity it rises v²/1200, about 40
// to 75 px before scaling, and falls back within about a second.
void step_fish(TideState& tide, float dt) {
  const float s = tide.scale;
  if (!tide.fish) {
    tide.fish_timer -= dt;
    if (tide.fish_timer > 0.0f) return;
    tide.fish_timer = FISH_JUMP_MIN + FISH_JUMP_SPREAD * tide.random_unit();
    const std::optional<float> x = tide.random_wet_x();
    if (!x) return;
    const float d = tide.random_unit() < 0.5f ? 1.0f : -1.0f;
    TideFish fish;
    fish.pos = {*x, tide.height - tide.water_at_x(*x) + FISH_START_DEPTH * s};
    fish.vel.x = (FISH_SPEED_MIN + FISH_SPEED_SPREAD * tide.random_unit()) * d * s;
    fish.vel.y = -(FISH_LEAP_MIN + FISH_LEAP_SPREAD * tide.random_unit()) * s;
    fish.seed = SEED_RANGE * tide.random_unit();
    tide.fish = fish;
    tide.splash(*x, fish.pos.y, d, FISH_LEAP_SPLASH, FISH_LEAP_SPLASH_LIFT);
    return;
  }
  TideFish& fish = *tide.fish;
  fish.vel.y += FISH_GRAVITY * s * dt;
  fish.pos.x += fish.vel.x * dt;
  fish.pos.y += fish.vel.y * dt;
  const float water = tide.water_at_x(fish.pos.x);
  // The dive only counts on the way down, so the fish leaving the water from below its surface
  // does not end the leap. The entry column's wave velocity gets a kick.
  if (fish.vel.y > 0.0f && fish.pos.y > tide.height - water) {
    tide.splash(fish.pos.x, tide.height - water, sign_of(fish.vel.x), FISH_DIVE_SPLASH, FISH_DIVE_SPLASH_LIFT);
    if (tide.columns() > 0) tide.wave_vel[tide.column_of(fish.pos.x)] -= FISH_DIVE_PUSH * s;
    tide.fish.reset();
  } else if (fish.pos.y >= tide.height + FISH_GONE_BELOW * s) {
    tide.fish.reset();
  }
}

// Alpha is clamped so that a value pushed past 0 or 1 still draws in range. An object counts as
// submerged when the water exceeds the sand by more than half its size. It is then tinted and its
// alpha scaled by 0.8.
void render_beach_life(const TideState& tide, FrameOutput& out) {
  const float s = tide.scale;
  const float h = tide.height;
  for (const BeachObject& o : tide.objects) {
    const float sand = tide.sand_at(o.x);
    const bool submerged = tide.water_at_x(o.x) > sand + SUBMERGED_MARGIN * o.size;
    const float a = std::clamp(o.alpha, 0.0f, 1.0f);
    Instance inst;
    inst.pos = {o.x, h - sand - OBJECT_SINK * o.size - o.lift};
    inst.size = o.size;
    inst.rot = o.rot;
    inst.color = submerged ? Rgba{SUBMERGED_TINT.r, SUBMERGED_TINT.g, SUBMERGED_TINT.b, SUBMERGED_TINT.a * a}
                           : Rgba{1.0f, 1.0f, 1.0f, a};
    inst.shape = o.shape;
    inst.seed = o.seed;
    inst.layer = LAYER_FREE;
    out.instances.push_back(inst);
  }
  // The dig sinks and fades the crab. For example, dig 0.5 draws it 9 px lower at alpha 0.5, and
  // from 0.99 it is not drawn at all.
  if (tide.crab && tide.crab->dig < CRAB_BURIED) {
    const TideCrab& crab = *tide.crab;
    Instance inst;
    inst.pos = {crab.x, h - tide.sand_at(crab.x) - CRAB_RAISE * s + CRAB_SINK * s * crab.dig};
    inst.size = CRAB_SIZE * s;
    inst.color = {1.0f, 1.0f, 1.0f, 1.0f - crab.dig};
    inst.shape = shape::CRAB;
    inst.seed = crab.dig;
    inst.aux = crab.walk_phase;
    inst.layer = LAYER_FREE;
    out.instances.push_back(inst);
  }
  if (tide.boat) {
    const TideBoat& boat = *tide.boat;
    Instance inst;
    inst.pos = {boat.x, boat.y - BOAT_RAISE * s};
    inst.size = BOAT_SIZE * s;
    inst.rot = boat.tilt;
    inst.color = {1.0f, 1.0f, 1.0f, 1.0f};
    inst.shape = shape::BOAT;
    inst.seed = heading(boat.vel);
    inst.layer = LAYER_FREE;
    out.instances.push_back(inst);
  }
  if (tide.fish) {
    const TideFish& fish = *tide.fish;
    Instance inst;
    inst.pos = fish.pos;
    inst.size = FISH_SIZE * s;
    // For example, vx = 60 and vy = −200 give atan2 ≈ −1.28. With vx = −60 the sign flip gives
    // +1.28, and aux = −1 mirrors the shape so the nose still leads.
    inst.rot = sign_of(fish.vel.x) * std::atan2(fish.vel.y, std::fabs(fish.vel.x));  // nose along the flight
    inst.color = {1.0f, 1.0f, 1.0f, 1.0f};
    inst.shape = shape::FISH;
    inst.seed = fish.seed;
    inst.aux = fish.vel.x < 0.0f ? -1.0f : 1.0f;
    inst.layer = LAYER_FREE;
    out.instances.push_back(inst);
  }
}

}  // namespace nivora
