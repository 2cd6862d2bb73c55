// Beach shapes: shell, starfish, pebble, crab, paper boat, fish.
// Shell, starfish and pebble come back multiplied by the instance colour (cooler and
// fainter under water); crab, boat and fish keep their own colours.

// The fan reaches 1.24 to either side, wider than the quad: the shell is drawn in a frame
// 1.25 times larger, raised so its hinge keeps its place, instead of being cut flat by the quad.
const float SHELL_FRAME = 1.25;
const float SHELL_RAISE = 0.225;

// One of four pale shell colours, by seed.
vec3 pastel(float seed) {
  float k = fract(seed * 0.618);
  if (k < 0.25) return vec3(0.98, 0.78, 0.80);
  if (k < 0.5) return vec3(0.99, 0.88, 0.74);
  if (k < 0.75) return vec3(0.96, 0.94, 0.88);
  return vec3(0.92, 0.80, 0.92);
}

// A fan shell with a scalloped rim, ribs and a hinge at the bottom.
vec4 shell_shape(vec2 uv, float seed, float aa) {
  vec2 p = uv * SHELL_FRAME + vec2(0.0, SHELL_RAISE);
  float e = aa * SHELL_FRAME;
  vec2 d = p - vec2(0.0, -0.75);
  float r = length(d);
  float angle = atan(d.x, d.y);  // from the +y axis towards +x
  float fan = max(r - (1.45 + 0.07 * cos(16.0 * angle)), abs(angle) - 0.95);
  vec3 colour = pastel(seed);
  vec4 acc = layer_on(vec4(0.0), fan, e, colour);
  float rib = abs(fract(16.0 * angle / 6.2832 + 0.5) - 0.5);
  float groove = (1.0 - smoothstep(0.05, 0.12, rib)) * smoothstep(0.2, 0.6, r) * step(fan, 0.0);
  acc.rgb = mix(acc.rgb, colour * 0.78, groove);
  return layer_on(acc, sd_box(p, vec2(0.0, -0.78), vec2(0.32, 0.12), 0.05), e, colour * 0.85);
}

// Five rounded arms folded from one, with pale dots on the arms.
vec4 starfish_shape(vec2 uv, float seed, float aa) {
  const vec2 k1 = vec2(0.809016994, -0.587785252);
  const vec2 k2 = vec2(-0.809016994, -0.587785252);
  vec2 p = vec2(abs(uv.x), uv.y);
  p -= 2.0 * max(dot(k1, p), 0.0) * k1;
  p -= 2.0 * max(dot(k2, p), 0.0) * k2;
  p.x = abs(p.x);
  p.y -= 0.95;
  vec2 e = vec2(0.38 * 0.85, -0.95 * 0.55);
  float h = clamp(dot(p, e) / dot(e, e), 0.0, 1.0);
  float d = length(p - e * h) * sign(p.y * e.x - p.x * e.y) - 0.08;
  vec3 colour = mix(vec3(0.98, 0.55, 0.42), vec3(0.99, 0.70, 0.45), fract(0.37 * seed));
  vec4 acc = layer_on(vec4(0.0), d, aa, colour);
  if (hash21(floor(uv * 6.0) + seed) >= 0.82 && d <= -0.05) acc.rgb = mix(acc.rgb, vec3(1.0, 0.92, 0.85), 0.8);
  return acc;
}

// A flat oval stone with a soft highlight.
vec4 pebble_shape(vec2 uv, float seed, float aa) {
  float d = (length(uv / vec2(1.0, 0.62)) - 0.9) * 0.62;
  vec3 colour = mix(vec3(0.62, 0.66, 0.72), vec3(0.80, 0.72, 0.62), fract(0.71 * seed));
  vec4 acc = layer_on(vec4(0.0), d, aa, colour);
  acc.rgb += 0.25 * (1.0 - smoothstep(0.0, 0.35, length(uv - vec2(-0.3, 0.22)))) * acc.a;
  return acc;
}

// A red crab seen from the front; the walk phase lifts its legs in turn.
vec4 crab_shape(vec2 uv, float walk, float aa) {
  const vec3 red = vec3(0.95, 0.42, 0.30);
  const vec3 dark = vec3(0.78, 0.30, 0.22);
  vec4 acc = vec4(0.0);
  for (int j = 0; j < 3; j++) {
    float fj = float(j);
    float lift = 0.08 * sin(3.0 * walk + 2.1 * fj);
    for (int k = 0; k < 2; k++) {
      float side = k == 0 ? -1.0 : 1.0;  // the two sides lift in opposite phase
      vec2 a = vec2(side * (0.35 + 0.12 * fj), -0.25);
      vec2 b = vec2(side * (0.72 + 0.12 * fj), -0.75 + lift * side);
      acc = layer_on(acc, seg_dist(uv, a, b) - 0.05, aa, dark);
    }
  }
  for (int k = 0; k < 2; k++) {
    float side = k == 0 ? -1.0 : 1.0;
    acc = layer_on(acc, seg_dist(uv, vec2(0.45 * side, 0.0), vec2(0.75 * side, 0.28)) - 0.06, aa, dark);
    float pincer = max(sd_disc(uv, vec2(0.8 * side, 0.38), 0.2), -sd_disc(uv, vec2(0.86 * side, 0.55), 0.11));
    acc = layer_on(acc, pincer, aa, red);
  }
  acc = layer_on(acc, sd_ellipse(uv, vec2(0.0, -0.08), vec2(0.62, 0.42)), 2.0 * aa, red);
  for (int k = 0; k < 2; k++) {
    float side = k == 0 ? -1.0 : 1.0;
    acc = layer_on(acc, seg_dist(uv, vec2(0.18 * side, 0.2), vec2(0.22 * side, 0.48)) - 0.035, aa, dark);
    acc = layer_on(acc, sd_disc(uv, vec2(0.22 * side, 0.52), 0.11), aa, vec3(1.0));
    acc = layer_on(acc, sd_disc(uv, vec2(0.24 * side, 0.53), 0.055), aa, vec3(0.1));
  }
  for (int k = 0; k < 2; k++) {
    float side = k == 0 ? -1.0 : 1.0;
    float cheek = 0.8 * (1.0 - smoothstep(0.0, 0.1, length(uv - vec2(0.32 * side, -0.08))));
    acc.rgb = mix(acc.rgb, vec3(1.0, 0.65, 0.62), cheek);
  }
  return acc;
}

// A folded paper boat: a two-tone sail over a trapezoid hull with a crease.
vec4 boat_shape(vec2 uv, float aa) {
  float sail = max(1.4 * abs(uv.x) + uv.y - 0.85, -uv.y - 0.05) * 0.7;
  vec3 sail_colour = uv.x >= 0.0 ? vec3(0.84, 0.86, 0.90) : vec3(0.94, 0.95, 0.97);  // the fold
  vec4 acc = layer_on(vec4(0.0), sail, aa, sail_colour);
  float w = mix(0.62, 1.0, clamp((uv.y + 0.6) / 0.55, 0.0, 1.0));
  float hull = max(abs(uv.x) - w, max(uv.y + 0.05, -0.6 - uv.y)) * 0.7;
  acc = layer_on(acc, hull, aa, vec3(1.0));
  float crease = (1.0 - smoothstep(0.0, 0.04, abs(uv.y + 0.25))) * step(hull, 0.0);
  acc.rgb = mix(acc.rgb, vec3(0.80, 0.84, 0.92), crease);
  return acc;
}

// A jumping fish facing +x, or -x when direction < 0.
vec4 fish_shape(vec2 uv, float direction, float seed, float aa) {
  vec2 p = vec2(direction < 0.0 ? -uv.x : uv.x, uv.y);
  vec3 body = fract(0.43 * seed) < 0.5 ? vec3(0.99, 0.60, 0.25) : vec3(0.40, 0.75, 0.95);
  float tail = max(abs(p.y) + 0.9 * (p.x + 0.45), max(p.x + 0.45, -(p.x + 1.0))) * 0.7;
  vec4 acc = layer_on(vec4(0.0), tail, aa, body * 0.85);
  float ellipse = sd_ellipse(p, vec2(0.1, 0.0), vec2(0.62, 0.34));
  acc = layer_on(acc, ellipse, 2.0 * aa, body);
  float stripe = 0.8 * (1.0 - smoothstep(0.0, 0.05, abs(p.x + 0.05))) * step(ellipse, 0.0);
  acc.rgb = mix(acc.rgb, vec3(1.0), stripe);
  return layer_on(acc, sd_disc(p, vec2(0.45, 0.08), 0.07), aa, vec3(0.1));
}
