// The lamb and the butterfly.
#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>

#include "nivora/core/effects/meadow_life.h"
#include "nivora/core/noise.h"
#include "nivora/core/rng.h"

namespace nivora {
namespace {

constexpr float LAMB_SPEED = 32.0f;
constexpr float LAMB_STRIDE_RATE = 6.4f;
constexpr float LAMB_GRAZE_CHANCE = 0.4f;  // per second of walking
constexpr float LAMB_MOUTH = 16.0f;        // ahead of the body centre
constexpr float LAMB_GRAZE_REACH = 14.0f;  // grass cut around the mouth
constexpr float LAMB_EAT_REACH = 10.0f;    // flowers eaten around the mouth
constexpr float GRAZED_GRASS = 0.1f;
constexpr float LAMB_ENTRY = 30.0f;
constexpr float LAMB_EXIT = 50.0f;
constexpr float LUSH_GRASS = 0.85f;
// A lamb also comes when flowers fill this many tenths of the floor's room.
constexpr std::size_t LAMB_CROWDED_TENTHS = 6;
constexpr float LAMB_GRAZE_MIN = 0.8f;  // seconds of grazing, plus up to LAMB_GRAZE_SPREAD
constexpr float LAMB_GRAZE_SPREAD = 1.2f;
constexpr float LAMB_GAP_MIN = 180.0f;  // seconds until the next lamb, plus up to LAMB_GAP_SPREAD
constexpr float LAMB_GAP_SPREAD = 120.0f;
constexpr float SMALLEST_GRASS_CELL = 1e-3f;

constexpr float BUTTERFLY_ENTRY = 20.0f;
constexpr float BUTTERFLY_GAP_MIN = 60.0f;  // seconds until the next butterfly, plus up to BUTTERFLY_GAP_SPREAD
constexpr float BUTTERFLY_GAP_SPREAD = 80.0f;
constexpr float BUTTERFLY_ENTRY_HEIGHT = 0.4f;  // share of the layer height, plus up to the same again
constexpr float BUTTERFLY_SEED_RANGE = 100.0f;  // its shape variation
// It circles a cursor this close; farther away the cursor is none of its business.
constexpr float BUTTERFLY_REACH = 180.0f;
constexpr float BUTTERFLY_CIRCLE = 45.0f;
constexpr float BUTTERFLY_CIRCLE_RATE_X = 1.7f;  // radians per second; unequal rates trace loops
constexpr float BUTTERFLY_CIRCLE_RATE_Y = 1.3f;
constexpr float BUTTERFLY_MAX_PULL = 120.0f;
constexpr float BUTTERFLY_RESPONSE = 2.5f;  // per second
constexpr float BUTTERFLY_WANDER = 260.0f;
// The wander reads noise at these rates (per second of age); the y wander also
// reads it at twice its seed, away from the x wander.
constexpr float BUTTERFLY_WANDER_RATE_X = 0.6f;
constexpr float BUTTERFLY_WANDER_RATE_Y = 0.7f;
constexpr float BUTTERFLY_WANDER_Y_OFFSET = 2.0f;
constexpr std::uint32_t BUTTERFLY_WANDER_SEED_X = 5;
constexpr std::uint32_t BUTTERFLY_WANDER_SEED_Y = 9;
constexpr int BUTTERFLY_WANDER_OCTAVES = 2;
constexpr float BUTTERFLY_WANDER_LEAD = 0.3f;  // share of the wander it heads for with no aim
constexpr float BUTTERFLY_FLUTTER = 0.35f;     // share of the wander added to its pull
constexpr float BUTTERFLY_SHY = 40.0f;      // a cursor this close makes a resting one fly off
constexpr float BUTTERFLY_PERCH = 6.0f;     // lands this close to a flower head
constexpr float BUTTERFLY_HOMING = 60.0f;   // its flutter fades within this of the flower
constexpr float BUTTERFLY_TAKE_OFF = 80.0f;
constexpr float BUTTERFLY_REST_MIN = 3.0f;
constexpr float BUTTERFLY_REST_SPREAD = 4.0f;
constexpr float BUTTERFLY_LIFE_MIN = 35.0f;
constexpr float BUTTERFLY_LIFE_SPREAD = 20.0f;
// While it visits, its centre keeps this far from the layer's sides and top, and
// always this far above the floor: its wings reach about 10 × scale from the centre.
constexpr float BUTTERFLY_EDGE_MARGIN = 16.0f;
constexpr float BUTTERFLY_FLOOR_CLEARANCE = 12.0f;
constexpr float BUTTERFLY_EXIT_HEIGHT = 100.0f;  // it leaves towards this far above the layer
constexpr float BUTTERFLY_GONE_ABOVE = 40.0f;
constexpr float BUTTERFLY_GONE_SIDE = 60.0f;
constexpr float FLOWER_PICK_RATE = 0.3f;  // per second of wandering
constexpr float FULL_GROWN = 0.8f;
constexpr float FLOWER_HEAD_GAP = 3.0f;     // a perching butterfly sits this far above the head
constexpr float FLOWER_HEAD_LEAN = 0.6f;    // the head moves sideways this share of the size per unit of sway

Vec2 operator+(Vec2 a, Vec2 b) { return {a.x + b.x, a.y + b.y}; }
Vec2 operator-(Vec2 a, Vec2 b) { return {a.x - b.x, a.y - b.y}; }
Vec2 operator*(Vec2 a, float k) { return {a.x * k, a.y * k}; }
float length(Vec2 v) { return std::sqrt(v.x * v.x + v.y * v.y); }

Vec2 resting_head(const Flower& f, float height, float s) {
  return {f.x + FLOWER_HEAD_LEAN * f.size * f.sway, height - f.size * f.growth - FLOWER_HEAD_GAP * s};
}

Vec2 approach_head(const Flower& f, float height, float s) {
  return {f.x, height - f.size * f.growth - FLOWER_HEAD_GAP * s};
}

bool attracts_butterflies(const Flower& f) { return f.growth > FULL_GROWN && f.kind != FLOWER_CLOVER; }

// The box a visiting butterfly's centre stays in.
struct FlightBox {
  float left, right, top, bottom;
};

FlightBox flight_box(const Scene& scene) {
  const float s = scene.scale;
  return {BUTTERFLY_EDGE_MARGIN * s, scene.width - BUTTERFLY_EDGE_MARGIN * s, BUTTERFLY_EDGE_MARGIN * s,
          scene.height - BUTTERFLY_FLOOR_CLEARANCE * s};
}

// Moves v by dv but never further out than [lo, hi]: one that is already outside
// (a butterfly arriving from beyond the edge) may come in, never go further out.
void move_within(float& v, float& vel, float dv, float lo, float hi) {
  const float next = v + dv;
  if (next < lo && dv < 0.0f) {
    v = std::max(next, std::min(v, lo));
    vel = 0.0f;
  } else if (next > hi && dv > 0.0f) {
    v = std::min(next, std::max(v, hi));
    vel = 0.0f;
  } else {
    v = next;
  }
}

Butterfly arriving_butterfly(std::uint64_t& rng, float& timer, const Scene& scene) {
  const float s = scene.scale;
  Butterfly b;
  timer = BUTTERFLY_GAP_MIN + BUTTERFLY_GAP_SPREAD * next_f32(rng);
  b.pos.x = next_f32(rng) < 0.5f ? -BUTTERFLY_ENTRY * s : scene.width + BUTTERFLY_ENTRY * s;
  b.pos.y = scene.height * (BUTTERFLY_ENTRY_HEIGHT + BUTTERFLY_ENTRY_HEIGHT * next_f32(rng));
  b.lifetime = BUTTERFLY_LIFE_MIN + BUTTERFLY_LIFE_SPREAD * next_f32(rng);
  b.seed = BUTTERFLY_SEED_RANGE * next_f32(rng);
  return b;
}

// Picks one of the flowers in bloom (uniformly, with one draw), if there is any.
bool choose_flower(Butterfly& b, const std::vector<Flower>& flowers, std::uint64_t& rng) {
  const auto candidates = static_cast<std::uint64_t>(std::count_if(flowers.begin(), flowers.end(), attracts_butterflies));
  if (candidates == 0) return false;
  std::uint64_t pick = next_index(rng, candidates);
  for (std::size_t i = 0; i < flowers.size(); ++i) {
    if (!attracts_butterflies(flowers[i]) || pick-- != 0) continue;
    b.mode = BUTTERFLY_VISITING;
    b.target = i;
    b.target_x = flowers[i].x;
    return true;
  }
  return false;
}

// The flower the butterfly visits, found again by its stem when flowers before it went;
// null when it was eaten, wilted away or no longer blooms.
const Flower* visited_flower(Butterfly& b, const std::vector<Flower>& flowers) {
  if (b.mode != BUTTERFLY_VISITING) return nullptr;
  if (b.target >= flowers.size() || flowers[b.target].x != b.target_x) {
    const auto it = std::find_if(flowers.begin(), flowers.end(), [&](const Flower& f) { return f.x == b.target_x; });
    if (it == flowers.end()) return nullptr;
    b.target = static_cast<std::uint64_t>(it - flowers.begin());
  }
  const Flower& f = flowers[b.target];
  return attracts_butterflies(f) ? &f : nullptr;
}

void take_off(Butterfly& b, float s) {
  b.vel = {0.0f, -BUTTERFLY_TAKE_OFF * s};
  b.rest = 0.0f;
  b.mode = BUTTERFLY_WANDERING;
}

// On its flower until the rest is over, the cursor comes close or the flower fades.
void rest_on_flower(Butterfly& b, const Flower* flower, float dt, const Scene& scene) {
  const float s = scene.scale;
  if (flower == nullptr) {
    take_off(b, s);
    return;
  }
  b.pos = resting_head(*flower, scene.height, s);
  const bool startled = scene.cursor_present && length(scene.cursor - b.pos) <= BUTTERFLY_SHY * s;
  if (startled || b.rest - dt <= 0.0f) {
    take_off(b, s);
  } else {
    b.rest -= dt;
  }
}

// Where it heads: away when its time is up, to its flower, round a cursor that is
// near, or wherever the wander takes it; always inside its box while it visits.
Vec2 flight_goal(const Butterfly& b, const Flower* flower, float age, Vec2 wander, const Scene& scene) {
  const float s = scene.scale;
  if (age > b.lifetime) return {b.pos.x, -BUTTERFLY_EXIT_HEIGHT * s};
  Vec2 goal;
  if (flower != nullptr) {
    goal = approach_head(*flower, scene.height, s);
  } else if (scene.cursor_present && length(scene.cursor - b.pos) <= BUTTERFLY_REACH * s) {
    goal = scene.cursor + Vec2{std::cos(BUTTERFLY_CIRCLE_RATE_X * age), std::sin(BUTTERFLY_CIRCLE_RATE_Y * age)} * (BUTTERFLY_CIRCLE * s);
  } else {
    goal = b.pos + wander * BUTTERFLY_WANDER_LEAD;
  }
  const FlightBox box = flight_box(scene);
  return {std::clamp(goal.x, box.left, std::max(box.left, box.right)),
          std::clamp(goal.y, box.top, std::max(box.top, box.bottom))};
}

void fly(Butterfly& b, const Flower* flower, float age, float dt, const Scene& scene) {
  const float s = scene.scale;
  const float wander_x =
      noise1(b.seed + BUTTERFLY_WANDER_RATE_X * age, BUTTERFLY_WANDER_SEED_X, BUTTERFLY_WANDER_OCTAVES) - 0.5f;
  const float wander_y = noise1(BUTTERFLY_WANDER_RATE_Y * age + BUTTERFLY_WANDER_Y_OFFSET * b.seed,
                                BUTTERFLY_WANDER_SEED_Y, BUTTERFLY_WANDER_OCTAVES) -
                         0.5f;
  const Vec2 wander = Vec2{wander_x, wander_y} * (BUTTERFLY_WANDER * s);
  Vec2 d = flight_goal(b, flower, age, wander, scene) - b.pos;
  const float dl = length(d);
  if (dl > BUTTERFLY_MAX_PULL * s) d = d * (BUTTERFLY_MAX_PULL * s / dl);
  // Closing in on a flower it flutters less, or the wander would keep it hovering
  // a few dozen pixels off the head.
  const float flutter = flower != nullptr && age <= b.lifetime ? std::min(dl / (BUTTERFLY_HOMING * s), 1.0f) : 1.0f;
  b.vel = b.vel + (d + wander * (BUTTERFLY_FLUTTER * flutter) - b.vel) * (1.0f - std::exp(-BUTTERFLY_RESPONSE * dt));

  const FlightBox box = flight_box(scene);
  constexpr float OPEN = std::numeric_limits<float>::infinity();
  const bool leaving = age > b.lifetime;  // then only the floor holds it
  move_within(b.pos.x, b.vel.x, b.vel.x * dt, leaving ? -OPEN : box.left, leaving ? OPEN : box.right);
  move_within(b.pos.y, b.vel.y, b.vel.y * dt, leaving ? -OPEN : box.top, box.bottom);
}

struct FlightTime {
  float age;  // the butterfly's age at the end of this step
  float dt;
};

// In the air: it picks a new flower when its own went or now and then while it
// wanders, flies, and settles when it reaches the flower's head.
void fly_to_flowers(Butterfly& b, const Flower* flower, FlightTime time, const std::vector<Flower>& flowers,
                    const Scene& scene, std::uint64_t& rng) {
  const float s = scene.scale;
  const bool staying = time.age <= b.lifetime;
  // A flower it was heading for was eaten or faded: it looks for another at once.
  if (b.mode == BUTTERFLY_VISITING && flower == nullptr) {
    b.mode = BUTTERFLY_WANDERING;
    if (staying && choose_flower(b, flowers, rng)) flower = &flowers[b.target];
  }
  fly(b, flower, time.age, time.dt, scene);
  if (b.mode == BUTTERFLY_WANDERING && staying && !flowers.empty() && next_f32(rng) < FLOWER_PICK_RATE * time.dt) {
    if (choose_flower(b, flowers, rng)) flower = &flowers[b.target];
  }
  if (flower != nullptr && length(b.pos - approach_head(*flower, scene.height, s)) <= BUTTERFLY_PERCH * s) {
    b.rest = BUTTERFLY_REST_MIN + BUTTERFLY_REST_SPREAD * next_f32(rng);
  }
}

}  // namespace

void Meadow::call_butterfly() {
  call_pending = true;
  if (butterfly) butterfly->age = 0.0f;
}

void Meadow::step_lamb(float dt, const Scene& scene) {
  const float s = scene.scale;
  const float w = scene.width;
  if (!lamb) {
    lamb_timer -= dt;
    if (lamb_timer > 0.0f) return;
    const float mean_grass =
        grass.empty() ? 0.0f : std::accumulate(grass.begin(), grass.end(), 0.0f) / static_cast<float>(grass.size());
    const bool crowded = flowers.size() >= LAMB_CROWDED_TENTHS * flower_limit(scene) / 10;
    if (mean_grass <= LUSH_GRASS && !crowded) return;
    Lamb arriving;
    if (next_f32(rng) < 0.5f) {
      arriving.x = -LAMB_ENTRY * s;
      arriving.dir = 1.0f;
    } else {
      arriving.x = w + LAMB_ENTRY * s;
      arriving.dir = -1.0f;
    }
    lamb = arriving;
    return;
  }

  Lamb& l = *lamb;
  const float mouth = l.x + l.dir * LAMB_MOUTH * s;
  if (l.graze > 0.0f) {
    l.graze -= dt;
  } else {
    l.x += l.dir * LAMB_SPEED * s * dt;
    l.walk_phase += LAMB_STRIDE_RATE * dt;
    if (next_f32(rng) < LAMB_GRAZE_CHANCE * dt) l.graze = LAMB_GRAZE_MIN + LAMB_GRAZE_SPREAD * next_f32(rng);
  }

  const float cell = std::max(grass_cell, SMALLEST_GRASS_CELL);
  for (std::size_t i = 0; i < grass.size(); ++i) {
    const float centre = (static_cast<float>(i) + 0.5f) * cell;
    if (std::abs(centre - mouth) <= LAMB_GRAZE_REACH * s) grass[i] = std::min(grass[i], GRAZED_GRASS);
  }
  std::erase_if(flowers, [&](const Flower& f) { return std::abs(f.x - mouth) <= LAMB_EAT_REACH * s; });

  if (-LAMB_EXIT * s < l.x && l.x < w + LAMB_EXIT * s) return;
  lamb.reset();
  lamb_timer = LAMB_GAP_MIN + LAMB_GAP_SPREAD * next_f32(rng);
}

void Meadow::step_butterfly(float dt, const Scene& scene) {
  if (!butterfly) {
    butterfly_timer -= dt;
    if (butterfly_timer > 0.0f && !call_pending) return;
    call_pending = false;
    butterfly = arriving_butterfly(rng, butterfly_timer, scene);
    return;
  }

  Butterfly& b = *butterfly;
  const float s = scene.scale;
  const float age = b.age + dt;
  const Flower* flower = visited_flower(b, flowers);
  if (b.rest > 0.0f) {
    rest_on_flower(b, flower, dt, scene);
  } else {
    fly_to_flowers(b, flower, {age, dt}, flowers, scene, rng);
  }

  const bool off_layer = b.pos.y < -BUTTERFLY_GONE_ABOVE * s || b.pos.x < -BUTTERFLY_GONE_SIDE * s ||
                         b.pos.x > scene.width + BUTTERFLY_GONE_SIDE * s;
  if (age > b.lifetime && off_layer) {
    butterfly.reset();
    return;
  }
  b.age = age;
}

}  // namespace nivora
