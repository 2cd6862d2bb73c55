// The shader as it was before the passes read terms textures: kept only for the
// pass-cost benchmark, which draws both in one run.
// Particles: one instanced quad per Instance record, drawn as a procedural shape.

#ifdef NIVORA_VERTEX
layout(location = ATTRIBUTE_POS) in vec2 i_pos;
layout(location = ATTRIBUTE_SIZE) in float i_size;
layout(location = ATTRIBUTE_ROT) in float i_rot;
layout(location = ATTRIBUTE_COLOR) in vec4 i_color;
layout(location = ATTRIBUTE_SHAPE) in uint i_shape;
layout(location = ATTRIBUTE_SEED) in float i_seed;
layout(location = ATTRIBUTE_AUX) in float i_aux;
layout(location = ATTRIBUTE_LAYER) in float i_layer;
#define VARYING out
#else
#define VARYING in
#endif

// Everything except uv is constant over an instance, so it is not interpolated.
layout(location = 0) VARYING vec2 v_uv;
layout(location = 1) flat VARYING vec4 v_color;
layout(location = 2) flat VARYING uint v_shape;
layout(location = 3) flat VARYING float v_seed;
layout(location = 4) flat VARYING float v_size_px;
layout(location = 5) flat VARYING float v_aspect;
layout(location = 7) flat VARYING float v_aspect_raw;
// The occluders that can hide some pixel of this quad (see occluders_near).
layout(location = 6) flat VARYING uvec2 v_occluders;

// Rasterised pixel centres lie inside the quad; this margin also covers rounding.
const float QUAD_BOUND_MARGIN = 1.0;


bool is_stretched(uint shape) {
  return shape == SHAPE_ID_CRUST || shape == SHAPE_ID_ICICLE || shape == SHAPE_ID_PLOW || shape == SHAPE_ID_SNOW_SEGMENT;
}

#ifdef NIVORA_VERTEX
void main() {
  int vi = gl_VertexIndex;
  vec2 corner = vec2((vi & 1) == 0 ? -1.0 : 1.0, (vi & 2) == 0 ? -1.0 : 1.0);
  float aspect = (is_stretched(i_shape) && i_aux > 0.0) ? i_aux : 1.0;
  vec2 offset = vec2(corner.x * aspect, corner.y) * i_size;
  float c = cos(i_rot);
  float s = sin(i_rot);
  vec2 p = i_pos + vec2(offset.x * c - offset.y * s, offset.x * s + offset.y * c);
  gl_Position = on_target(vec4(p.x / g.size.x * 2.0 - 1.0, 1.0 - p.y / g.size.y * 2.0, 0.0, 1.0));
  // The rotated quad's bounds, the same for its four corners.
  vec2 half_extent = vec2(abs(c) * aspect + abs(s), abs(s) * aspect + abs(c)) * i_size + QUAD_BOUND_MARGIN;
  v_occluders = occluders_near(i_pos - half_extent, i_pos + half_extent, i_layer);
  v_uv = vec2(corner.x, -corner.y);
  v_color = i_color;
  v_shape = i_shape;
  v_seed = i_seed;
  v_size_px = i_size;
  v_aspect = aspect;
  v_aspect_raw = i_aux;
}
#else
layout(location = 0) out vec4 out_color;

float seg_dist(vec2 p, vec2 a, vec2 b) {
  vec2 pa = p - a;
  vec2 ba = b - a;
  float h = clamp(dot(pa, ba) / dot(ba, ba), 0.0, 1.0);
  return length(pa - ba * h);
}
float sd_seg(vec2 p, vec2 a, vec2 b) { return seg_dist(p, a, b); }

float sd_box(vec2 p, vec2 c, vec2 h, float r) {
  vec2 q = abs(p - c) - (h - r);
  return length(max(q, 0.0)) + min(max(q.x, q.y), 0.0) - r;
}

float sd_disc(vec2 p, vec2 c, float r) { return length(p - c) - r; }
float sd_ellipse(vec2 p, vec2 c, vec2 radii) { return length((p - c) / radii) - 1.0; }

// Paints one primitive of a layered shape over acc (colours are straight inside a shape).
vec4 layer_on(vec4 acc, float d, float e, vec3 colour) {
  float a = 1.0 - smoothstep(-e, e, d);
  return vec4(mix(acc.rgb, colour, a), max(acc.a, a));
}

vec2 rot2(vec2 p, float angle) {
  float c = cos(angle);
  float s = sin(angle);
  return vec2(c * p.x - s * p.y, s * p.x + c * p.y);
}

vec3 pastel(float seed) {
  float k = fract(seed * 0.618);
  if (k < 0.25) return vec3(0.98, 0.78, 0.80);
  if (k < 0.5) return vec3(0.99, 0.88, 0.74);
  if (k < 0.75) return vec3(0.96, 0.94, 0.88);
  return vec3(0.92, 0.80, 0.92);
}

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

vec4 droplet_shape(vec2 uv) { return vec4(vec3(1.0), 1.0 - smoothstep(0.55, 1.0, length(uv))); }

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

// What a shape family sees of the instance being drawn.
struct ShapeInput {
  vec2 uv;          // shape frame: -1..1, y up
  vec4 color;       // the instance colour (a tint or per-shape data)
  float seed;
  float aux;        // the instance aux field (aspect_raw)
  float size_px;    // half height of the quad in pixels
  float aa;         // 1.5 pixels in shape units
  vec2 frag_px;     // fragment position in frame pixels
};

// Each family answers for its own shape ids: true with the shape's straight colour
// and opacity (already multiplied by color.rgb where the shape is tinted that way).
#include "shapes/meadow.glsl"
#include "shapes/beach.glsl"
#include "shapes/woodland.glsl"

bool family_shape(uint shape, ShapeInput s, out vec4 shaped) {
  if (meadow_shape(shape, s, shaped)) return true;
  if (beach_shape(shape, s, shaped)) return true;
  return woodland_shape(shape, s, shaped);
}

void main() {
  vec2 px = gl_FragCoord.xy;
  float vis = visibility_between(px, v_occluders.x, v_occluders.y);
  if (vis <= 0.0) discard;
  float aa = 1.5 / max(v_size_px, 1.0);
  vec3 tint = v_color.rgb;
  vec4 shaped;
  bool times_rgb = false;
  switch (v_shape) {
    case SHAPE_ID_SHARD: shaped = shard_shape(v_uv, v_seed, aa, tint); break;
    case SHAPE_ID_CRUST: shaped = crust_shape(v_uv, aa, v_aspect, tint); break;
    case SHAPE_ID_ICICLE:
      shaped = icicle_shape(v_uv, v_seed, 1.5 / max(v_size_px * v_aspect, 1.0), tint);
      break;
    case SHAPE_ID_FLAKE: shaped = flake_shape(v_uv); times_rgb = true; break;
    case SHAPE_ID_PLOW: shaped = plow_shape(v_uv, v_seed, v_aspect, 2.0 / max(v_size_px, 1.0)); break;
    case SHAPE_ID_SNOW_SEGMENT:
      shaped = snow_segment(v_uv, v_color, v_seed, v_size_px, px.x);
      if (shaped.a <= 0.0) discard;
      break;
    case SHAPE_ID_PENGUIN: shaped = penguin_shape(v_uv, v_seed, v_aspect_raw, aa); break;
    default: {
      ShapeInput s = ShapeInput(v_uv, v_color, v_seed, v_aspect_raw, v_size_px, aa, px);
      if (!family_shape(v_shape, s, shaped)) {
        shaped = droplet_shape(v_uv);
        times_rgb = true;
      }
      break;
    }
  }
  if (times_rgb) shaped.rgb *= v_color.rgb;
  out_color = premul(shaped.rgb, shaped.a * v_color.a * vis);
}
#endif
