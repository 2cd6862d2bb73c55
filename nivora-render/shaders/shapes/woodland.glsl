// Woodland shapes: spider web, mushroom, hedgehog, spider.

const float WOODLAND_QUARTER_TURN = 1.5707963;
const float WOODLAND_WEB_SECTOR = WOODLAND_QUARTER_TURN / 6.0;

// A web woven into one corner of its quad: five radial threads, two anchor
// threads along the quad's edges and up to eight sagging spiral rings with dew.
// color.r / color.g put the corner on the right / bottom side, color.b is the tear.
vec4 web_shape(vec2 uv, float size_px, float seed, vec3 params, float progress) {
  vec2 w = vec2(params.r > 0.5 ? (1.0 - uv.x) * 0.5 : (uv.x + 1.0) * 0.5,
                params.g > 0.5 ? (uv.y + 1.0) * 0.5 : (1.0 - uv.y) * 0.5);
  float r = length(w);
  float angle = atan(w.y, w.x);
  float px = 1.0 / (2.0 * max(size_px, 1.0));
  float width = 0.7 * px;
  float tear = params.b;
  float sector = angle / WOODLAND_WEB_SECTOR;

  float grow = clamp(2.0 * progress, 0.0, 1.0) * 0.98;
  float k = clamp(round(sector), 1.0, 5.0);
  float perp = r * abs(sin(angle - k * WOODLAND_WEB_SECTOR));
  float reach = hash21(vec2(k, seed)) < 0.8 * tear ? 0.3 : grow;
  float threads = (1.0 - smoothstep(width, width + px, perp)) * step(r, reach);

  float anchors = max((1.0 - smoothstep(width, width + px, abs(w.y))) * step(w.x, grow),
                      (1.0 - smoothstep(width, width + px, abs(w.x))) * step(w.y, grow)) * 0.6;

  float rings = clamp((progress - 0.4) / 0.6, 0.0, 1.0) * 8.0;
  float spiral = 0.0;
  float dew = 0.0;
  float in_corner = (angle > 0.0 && angle < WOODLAND_QUARTER_TURN) ? 1.0 : 0.0;
  for (int j = 0; j < 8; j++) {
    float fj = float(j);
    if (fj >= rings) break;
    float radius = (0.16 + 0.105 * fj) * (1.0 - 0.06 * sin(3.14159 * fract(sector)));
    bool torn = hash21(vec2(7.0 * fj + floor(sector), seed)) < tear;
    if (torn || in_corner == 0.0) continue;
    spiral = max(spiral, 1.0 - smoothstep(width, width + px, abs(r - radius)));
    float along = fract(3.0 * sector + 0.37 * fj);
    if (hash21(vec2(fj, floor(3.0 * sector)) + seed) > 0.55) {
      float d = length(vec2((along - 0.5) * radius * WOODLAND_QUARTER_TURN / 18.0, r - radius));
      dew = max(dew, 1.0 - smoothstep(1.2 * px, 2.4 * px, d));
    }
  }

  float a = max(threads, max(anchors, spiral));
  float sparkle = 0.75 + 0.25 * sin(2.5 * g.time + seed + 20.0 * r);
  vec3 colour = mix(vec3(0.88, 0.90, 0.95), vec3(1.0), dew);
  return vec4(colour, max(0.6 * a, dew * sparkle));
}

// A toadstool: red with white spots, or brown with a lighter rim.
vec4 mushroom_shape(vec2 uv, float seed, float aa) {
  bool red = fract(0.37 * seed) < 0.55;
  vec4 acc = vec4(0.0);
  acc = layer_on(acc, sd_box(uv, vec2(0.0, -0.55), vec2(0.24, 0.45), 0.12), aa, vec3(0.97, 0.93, 0.84));
  vec3 cap_colour = red ? vec3(0.92, 0.28, 0.25) : vec3(0.78, 0.50, 0.30);
  float cap = max(sd_ellipse(uv, vec2(0.0, -0.12), vec2(0.95, 0.82)), -(uv.y + 0.12));
  acc = layer_on(acc, cap * 0.8, aa, cap_colour);
  acc = layer_on(acc, sd_box(uv, vec2(0.0, -0.14), vec2(0.8, 0.05), 0.04), aa, cap_colour * 0.7);
  if (red) {
    for (int j = 0; j < 4; j++) {
      float fj = float(j);
      vec2 centre = vec2(-0.5 + 0.34 * fj + 0.08 * sin(seed + fj), 0.15 + 0.3 * fract(0.7 * seed + 0.41 * fj));
      acc = layer_on(acc, max(sd_disc(uv, centre, 0.11), cap), aa, vec3(1.0, 0.97, 0.94));
    }
  } else {
    acc = layer_on(acc, max(cap, -(cap + 0.12)), aa, cap_colour * 1.25);
  }
  return acc;
}

// A hedgehog walking towards +x (mirrored for a negative direction).
vec4 hedgehog_shape(vec2 uv, float direction, float walk, float aa) {
  vec2 p = vec2(direction < 0.0 ? -uv.x : uv.x, uv.y);
  vec4 acc = vec4(0.0);
  vec2 d = p - vec2(-0.12, -0.18);
  float angle = atan(d.y, d.x);
  float spines = length(d / vec2(0.82, 0.55)) - 1.0 - 0.1 * abs(sin(11.0 * angle)) * step(-0.25, d.y);
  acc = layer_on(acc, spines * 0.6, aa, vec3(0.50, 0.34, 0.24));
  float coat = max(length(d / vec2(0.68, 0.42)) - 1.0, -d.y - 0.1);
  acc = layer_on(acc, coat * 0.6, aa, vec3(0.60, 0.43, 0.30));
  // Dark feet in front of the body's lower edge, standing on the floor at y = -0.9;
  // each lifts while it swings forward.
  for (int j = 0; j < 2; j++) {
    float fj = float(j);
    float stride = 3.0 * walk + 3.14 * fj;
    vec2 foot = vec2(-0.35 + 0.55 * fj + 0.1 * sin(stride), -0.79 + 0.06 * max(cos(stride), 0.0));
    acc = layer_on(acc, sd_box(p, foot, vec2(0.1, 0.11), 0.04), aa, vec3(0.28, 0.19, 0.14));
  }
  acc = layer_on(acc, sd_ellipse(p, vec2(0.55, -0.32), vec2(0.38, 0.27)), 2.0 * aa, vec3(0.96, 0.86, 0.72));
  acc = layer_on(acc, sd_disc(p, vec2(0.92, -0.3), 0.07), aa, vec3(0.18, 0.12, 0.1));
  acc = layer_on(acc, sd_disc(p, vec2(0.55, -0.2), 0.055), aa, vec3(0.12, 0.1, 0.1));
  float blush = 0.7 * (1.0 - smoothstep(0.0, 0.09, length(p - vec2(0.5, -0.4))));
  acc.rgb = mix(acc.rgb, vec3(1.0, 0.68, 0.66), blush);
  return acc;
}

// A round spider with eight bent legs and big eyes.
vec4 spider_shape(vec2 uv, float aa) {
  const vec3 ink = vec3(0.18, 0.17, 0.22);
  vec4 acc = vec4(0.0);
  for (int j = 0; j < 4; j++) {
    float y = 0.25 - 0.22 * float(j);
    for (int k = 0; k < 2; k++) {
      float side = k == 0 ? -1.0 : 1.0;
      vec2 knee = vec2(0.62 * side, y + 0.28);
      acc = layer_on(acc, seg_dist(uv, vec2(0.25 * side, 0.6 * y), knee) - 0.045, aa, ink);
      acc = layer_on(acc, seg_dist(uv, knee, vec2(0.9 * side, y - 0.25)) - 0.04, aa, ink);
    }
  }
  acc = layer_on(acc, sd_ellipse(uv, vec2(0.0), vec2(0.45, 0.5)), 2.0 * aa, ink);
  for (int k = 0; k < 2; k++) {
    float side = k == 0 ? -1.0 : 1.0;
    acc = layer_on(acc, sd_disc(uv, vec2(0.16 * side, 0.05), 0.13), aa, vec3(1.0));
    acc = layer_on(acc, sd_disc(uv, vec2(0.16 * side, 0.02), 0.065), aa, vec3(0.05));
  }
  return acc;
}
