// Winter shapes: shard, crust, icicle, flake, plow, snow segment, penguin.
// Shard, crust and icicle take the instance colour as their tint; the flake comes
// back white and is multiplied by it.

vec4 shard_shape(vec2 uv, float seed, float aa, vec3 tint) {
  float d = abs(uv.x) / 0.38 + abs(uv.y);
  float opacity = 1.0 - smoothstep(1.0 - 2.0 * aa, 1.0, d);
  float brightness = uv.x * 0.6 + uv.y * 0.3 > 0.0 ? 1.0 : 0.72;
  float glint = smoothstep(0.85, 1.0, fract(seed)) * 0.3;
  return vec4(tint * brightness + glint, opacity * 0.9);
}

vec4 crust_shape(vec2 uv, float aa, float aspect, vec3 tint) {
  vec2 p = vec2(uv.x * aspect, uv.y);
  float r = min(aspect, 1.0) * 0.95;
  vec2 q = abs(p) - (vec2(aspect, 1.0) - r);
  float d = length(max(q, 0.0)) + min(max(q.x, q.y), 0.0) - r;
  float opacity = 1.0 - smoothstep(-2.0 * aa, 0.0, d);  // the soft edge lies inside the quad
  vec3 colour = tint * mix(vec3(0.82, 0.88, 0.97), vec3(1.0), smoothstep(-1.0, 0.4, uv.y));
  return vec4(colour, opacity);
}

vec4 icicle_shape(vec2 uv, float seed, float e, vec3 tint) {
  float t = (uv.y + 1.0) / 2.0;  // 1 at the base, 0 at the tip
  float wobble = 0.06 * sin(9.0 * uv.y + seed);
  float width = t * (0.9 + wobble) + 0.04;
  float opacity = 1.0 - smoothstep(width - 1.5 * e, width, abs(uv.x));
  // Mirrored rising smoothstep: GLSL leaves edge0 > edge1 undefined.
  float shine = 0.45 * (1.0 - smoothstep(0.0, 0.15, abs(uv.x + 0.35 * width)));
  return vec4(tint * (0.82 + 0.18 * t) + shine, opacity * (0.7 + 0.3 * t));
}

vec4 flake_shape(vec2 uv) { return vec4(vec3(1.0), 1.0 - smoothstep(0.35, 1.0, length(uv))); }

vec4 plow_shape(vec2 uv, float direction, float aspect, float e) {
  vec2 p = vec2(uv.x * aspect * sign(direction + 0.0001), uv.y);
  const vec3 orange = vec3(0.98, 0.62, 0.16);
  const vec3 dark_orange = vec3(0.86, 0.48, 0.10);
  const vec3 steel = vec3(0.62, 0.66, 0.72);
  const vec3 tyre = vec3(0.16, 0.16, 0.18);
  vec4 acc = vec4(0.0);
  acc = layer_on(acc, sd_box(p, vec2(-0.62, -0.18), vec2(0.95, 0.36), 0.12), e, orange);
  acc = layer_on(acc, sd_box(p, vec2(-0.62, 0.22), vec2(0.85, 0.06), 0.03), e, dark_orange);
  acc = layer_on(acc, sd_box(p, vec2(0.55, 0.12), vec2(0.45, 0.62), 0.16), e, orange);
  acc = layer_on(acc, sd_box(p, vec2(0.62, 0.32), vec2(0.28, 0.24), 0.07), e, vec3(0.72, 0.88, 1.0));
  acc = layer_on(acc, sd_box(p, vec2(1.12, -0.42), vec2(0.18, 0.06), 0.02), e, steel * 0.8);
  float blade = max(sd_box(p, vec2(1.48, -0.5), vec2(0.2, 0.5), 0.05), -sd_disc(p, vec2(1.95, -0.25), 0.42));
  acc = layer_on(acc, blade, e, steel);
  for (int w = 0; w < 2; w++) {
    vec2 hub = w == 0 ? vec2(-1.15, -0.62) : vec2(0.55, -0.62);
    acc = layer_on(acc, sd_disc(p, hub, 0.36), e, tyre);
    acc = layer_on(acc, sd_disc(p, hub, 0.15), e, vec3(0.7, 0.7, 0.74));
  }
  // Every plow's beacon flashes in the same phase, 1.6 times a second.
  float blink = 0.45 + 0.55 * step(0.5, fract(g.time * 1.6));
  acc = layer_on(acc, sd_box(p, vec2(0.5, 0.8), vec2(0.13, 0.09), 0.05), e, vec3(1.0, 0.55, 0.1) * blink + 0.2);
  acc = layer_on(acc, sd_box(p, vec2(-0.05, 0.55), vec2(0.05, 0.3), 0.02), e, vec3(0.35, 0.35, 0.38));
  return acc;
}

// A piece of the continuous snow layer; the fluff follows screen x so neighbours join.
vec4 snow_segment(vec2 uv, vec4 color, float seed, float size_px, float screen_x) {
  float t = (uv.x + 1.0) / 2.0;
  float ny = (1.0 - uv.y) / 2.0;
  float k = 2.0 * size_px;
  float s = g.scale;
  float fluff = (vnoise(vec2(screen_x / (9.0 * s), 3.7)) - 0.5) * 2.2 * s
                + (vnoise(vec2(screen_x / (3.0 * s), 9.1)) - 0.5) * 0.8 * s;
  float top = mix(color.r, color.g, t) - fluff / k;
  float base = mix(color.b, seed, t);
  float e = 0.8 / k;
  if (top >= base - e) return vec4(0.0);
  float opacity = smoothstep(top - e, top + e, ny) * (1.0 - smoothstep(base - e, base + e, ny));
  float depth = (ny - top) * k;
  vec3 colour = mix(vec3(1.0), vec3(0.80, 0.87, 0.97), smoothstep(1.5 * s, 14.0 * s, depth))
                + 0.05 * (1.0 - smoothstep(0.0, 1.5 * s, depth));
  return vec4(min(colour, vec3(1.0)), opacity);
}

vec4 penguin_shape(vec2 uv, float direction, float anim_time, float aa) {
  vec2 p = vec2(direction < 0.0 ? -uv.x : uv.x, uv.y);
  const vec3 ink = vec3(0.16, 0.18, 0.26);
  const vec3 orange = vec3(1.0, 0.62, 0.22);
  const vec3 snow_white = vec3(0.97, 0.97, 1.0);
  float kick = 0.08 * sin(14.0 * anim_time);
  vec4 acc = vec4(0.0);
  acc = layer_on(acc, sd_ellipse(p, vec2(-0.92, -0.35 + kick), vec2(0.16, 0.09)), 3.0 * aa, orange);
  acc = layer_on(acc, sd_ellipse(p, vec2(-0.9, -0.2 - kick), vec2(0.16, 0.09)), 3.0 * aa, orange);
  acc = layer_on(acc, sd_ellipse(p, vec2(-0.1, -0.25), vec2(0.85, 0.42)) * 0.6, aa, ink);
  acc = layer_on(acc, sd_ellipse(p, vec2(-0.05, -0.38), vec2(0.72, 0.26)) * 0.5, aa, snow_white);
  acc = layer_on(acc, seg_dist(p, vec2(-0.1, -0.05), vec2(-0.55, 0.05)) - 0.07, aa, ink);
  acc = layer_on(acc, sd_disc(p, vec2(0.72, -0.08), 0.3), aa, ink);
  acc = layer_on(acc, sd_ellipse(p, vec2(0.78, -0.16), vec2(0.17, 0.13)), 3.0 * aa, snow_white);
  float beak = max(abs(p.y + 0.1) - (1.15 - p.x) * 0.35, max(p.x - 1.15, 0.95 - p.x));
  acc = layer_on(acc, beak, aa, orange);
  acc = layer_on(acc, sd_disc(p, vec2(0.8, -0.02), 0.05), aa, vec3(0.05));
  float blush = 0.7 * (1.0 - smoothstep(0.0, 0.08, length(p - vec2(0.72, -0.2))));
  acc.rgb = mix(acc.rgb, vec3(1.0, 0.7, 0.72), blush);
  return acc;
}
