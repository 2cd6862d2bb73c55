// Shared by every program: the frame's uniforms, the grid, noise, occlusion and
// the full-screen triangle. Frame pixels have their origin at the top-left, y down.
#version 450
// Shape ids, occlusion layers, array lengths and parameter slots, shared with
// the C++ side through one generated table.
#include "shader_contract.glsl"

layout(std140, set = 0, binding = BINDING_UNIFORMS) uniform Globals {
  vec2 size;
  float time;
  float scale;
  float intensity;
  uint rect_count;
  uint occluder_count;
  float occluder_radius;
  vec4 params[FRAME_PARAM_VEC4S];
  vec4 rects[MAX_SHADER_RECTS];
  vec4 occluders[MAX_SHADER_RECTS];
} g;

layout(set = 0, binding = BINDING_GRID_TEXTURE) uniform texture2D grid_tex;
layout(set = 0, binding = BINDING_SAMPLER) uniform sampler grid_samp;
// What a full-screen pass's terms program drew ahead of it (see the passes).
layout(set = 0, binding = BINDING_TERMS_TEXTURE) uniform texture2D terms_tex;

// One of FrameOutput::params, by its PARAM_ slot.
float frame_param(uint slot) { return g.params[slot / 4u][slot % 4u]; }

vec4 grid_at(vec2 uv) { return texture(sampler2D(grid_tex, grid_samp), uv); }

// The grid value at a pixel, for a grid of square cells `cell` pixels wide laid from
// the top-left corner: its last column and row reach past the layer's right and
// bottom edges when the layer is not a whole number of cells.
vec4 grid_at_cells(vec2 px, float cell) {
  return grid_at(px / (cell * vec2(textureSize(sampler2D(grid_tex, grid_samp), 0))));
}

// The terms texel `texel` (column, row; row 0 at the top), unfiltered.
vec4 terms_texel(ivec2 texel) { return texelFetch(sampler2D(terms_tex, grid_samp), texel, 0); }

// The share of the layer's resolution smooth fields are drawn at (1: full).
float smooth_scale() { return frame_param(PARAM_SMOOTH_SCALE); }

// Layer pixels between two texels of a smooth field whose full-quality spacing is
// `full_spacing`: more while the program saves work.
float field_spacing(float full_spacing) { return full_spacing / smooth_scale(); }

// The aurora's field: its curtains are laid out in shares of the layer height.
float aurora_field_spacing() { return field_spacing(max(1.0, g.size.y / AURORA_FIELD_ROWS)); }

// A smooth field drawn at one texel per `spacing` pixels each way, filtered at the
// pixel. Texel i holds the field at pixel position (i + 0.5) * spacing; the
// texture may have more texels than the field.
vec4 terms_field(vec2 px, float spacing) {
  vec2 texels = vec2(textureSize(sampler2D(terms_tex, grid_samp), 0));
  return texture(sampler2D(terms_tex, grid_samp), px / (spacing * texels));
}

// The pixel position whose field value a terms program draws at `texel_centre`.
vec2 field_pixel(vec2 texel_centre, float spacing) { return texel_centre * spacing; }

float hash21(vec2 p) {
  vec3 p3 = fract(vec3(p.x, p.y, p.x) * 0.1031);
  p3 += dot(p3, p3.yzx + 33.33);
  return fract((p3.x + p3.y) * p3.z);
}

float vnoise(vec2 p) {
  vec2 i = floor(p);
  vec2 f = fract(p);
  vec2 u = f * f * (3.0 - 2.0 * f);
  float a = hash21(i);
  float b = hash21(i + vec2(1.0, 0.0));
  float c = hash21(i + vec2(0.0, 1.0));
  float d = hash21(i + vec2(1.0, 1.0));
  return mix(mix(a, b, u.x), mix(c, d, u.x), u.y);
}

float fbm(vec2 p) {
  float sum = 0.0;
  float amplitude = 0.5;
  for (int octave = 0; octave < 4; octave++) {
    sum += amplitude * vnoise(p);
    p = p * 2.03 + vec2(17.1, 9.2);
    amplitude *= 0.5;
  }
  return sum / 0.9375;
}

// Signed distance to a rectangle (x, y, w, h) with rounded corners; negative inside.
float rounded_rect_distance(vec2 px, vec4 r, float radius) {
  vec2 half_size = r.zw * 0.5;
  float rad = min(radius, min(half_size.x, half_size.y));
  vec2 q = abs(px - r.xy - half_size) - (half_size - rad);
  return length(max(q, 0.0)) + min(max(q.x, q.y), 0.0) - rad;
}

// The occluders a layer value lets hide something: the first n of the list.
uint occluders_in_layer(float layer) {
  return min(g.occluder_count, uint(clamp(layer, 0.0, float(MAX_SHADER_RECTS))));
}

// True when the rectangle r, grown by `margin`, leaves out the box lo .. hi. A
// rectangle with a negative side is never left out.
bool box_apart(vec2 lo, vec2 hi, vec4 r, float margin) {
  return r.z >= 0.0 && r.w >= 0.0 &&
         (hi.x < r.x - margin || hi.y < r.y - margin || lo.x > r.x + r.z + margin || lo.y > r.y + r.w + margin);
}

// How much of the pixel the occluders begin .. end - 1 leave uncovered. An
// occluder more than half a pixel clear of the pixel cannot hide it (its rounded
// rectangle lies inside its box), so only the near ones are measured.
float visibility_between(vec2 px, uint begin, uint end) {
  float vis = 1.0;
  for (uint k = begin; k < end; k++) {
    if (box_apart(px, px, g.occluders[k], 0.5)) continue;
    float d = rounded_rect_distance(px, g.occluders[k], g.occluder_radius);
    vis = min(vis, smoothstep(-0.5, 0.5, d));
  }
  return vis;
}

// How much of the pixel the occluders of the set `near` (bit k: occluder k) leave
// uncovered. The set is the same for every pixel of a full-screen pass's
// rectangle, so the GPU reads only the occluders of its bits.
float visibility_of(vec2 px, uint near) {
  float vis = 1.0;
  for (uint k = 0u; (near >> k) != 0u; k++) {
    if (((near >> k) & 1u) == 0u) continue;
    if (box_apart(px, px, g.occluders[k], 0.5)) continue;
    float d = rounded_rect_distance(px, g.occluders[k], g.occluder_radius);
    vis = min(vis, smoothstep(-0.5, 0.5, d));
  }
  return vis;
}

// The range of the first `layer` occluders that can hide some pixel of the box
// lo .. hi: an occluder more than half a pixel clear of the box has a distance
// above 0.5 everywhere in it and hides none of it. Empty: (0, 0).
uvec2 occluders_near(vec2 lo, vec2 hi, float layer) {
  uint n = occluders_in_layer(layer);
  uint begin = n;
  uint end = 0u;
  for (uint k = 0u; k < n; k++) {
    if (!box_apart(lo, hi, g.occluders[k], 0.5)) {
      begin = min(begin, k);
      end = k + 1u;
    }
  }
  return begin < end ? uvec2(begin, end) : uvec2(0u);
}

vec4 premul(vec3 col, float a) {
  float alpha = clamp(a, 0.0, 1.0);
  return vec4(col * alpha, alpha);
}

#ifdef NIVORA_TARGET_UNIFORM
// OpenGL only: -1 where the target's memory row 0 is to hold the frame's top row
// (textures), +1 where it holds the bottom row. Set by the backend per target.
layout(push_constant) uniform TargetRows { float clip_y_sign; } nivora_target;
vec4 on_target(vec4 clip) { return vec4(clip.x, clip.y * nivora_target.clip_y_sign, clip.zw); }
#else
vec4 on_target(vec4 clip) { return clip; }
#endif

// One triangle covering the viewport: (-1, -1), (3, -1), (-1, 3).
vec4 vs_full(int vi) {
  vec2 u = vec2(float((vi << 1) & 2), float(vi & 2));
  return on_target(vec4(u * 2.0 - 1.0, 0.0, 1.0));
}

// One quad over `rect` (x, y, width, height in layer pixels): corner `vi` of a
// four-vertex strip. The full-screen passes draw one per rectangle of the layer
// they may change.
vec4 vs_tile(int vi, vec4 rect) {
  vec2 p = rect.xy + vec2(float(vi & 1), float((vi >> 1) & 1)) * rect.zw;
  return on_target(vec4(p.x / g.size.x * 2.0 - 1.0, 1.0 - p.y / g.size.y * 2.0, 0.0, 1.0));
}
