// Particles: one instanced quad per Instance record, drawn as a procedural shape.
//
// Each particle program draws one shape, named at build time by a PARTICLE_SHAPE_<NAME>
// definition; the renderer draws each run of instances of one shape with that shape's
// program. A software rasteriser (llvmpipe) runs every arm of a branch on the instance's
// shape under a lane mask, so one program holding every shape made each pixel pay for
// all of them. The droplet's program also draws ids that name no shape.

#ifdef NIVORA_VERTEX
layout(location = ATTRIBUTE_POS) in vec2 i_pos;
layout(location = ATTRIBUTE_SIZE) in float i_size;
layout(location = ATTRIBUTE_ROT) in float i_rot;
layout(location = ATTRIBUTE_COLOR) in vec4 i_color;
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
layout(location = 3) flat VARYING float v_seed;
layout(location = 4) flat VARYING float v_size_px;
layout(location = 5) flat VARYING float v_aspect;
layout(location = 7) flat VARYING float v_aspect_raw;
// The occluders that can hide some pixel of this quad (see occluders_near).
layout(location = 6) flat VARYING uvec2 v_occluders;

// Rasterised pixel centres lie inside the quad; this margin also covers rounding.
const float QUAD_BOUND_MARGIN = 1.0;

// Shapes whose quad is aux times wider than high (when aux > 0).
#if defined(PARTICLE_SHAPE_CRUST) || defined(PARTICLE_SHAPE_ICICLE) || defined(PARTICLE_SHAPE_PLOW) || \
    defined(PARTICLE_SHAPE_SNOW_SEGMENT)
const bool STRETCHED = true;
#else
const bool STRETCHED = false;
#endif

#ifdef NIVORA_VERTEX
void main() {
  int vi = gl_VertexIndex;
  vec2 corner = vec2((vi & 1) == 0 ? -1.0 : 1.0, (vi & 2) == 0 ? -1.0 : 1.0);
  float aspect = (STRETCHED && i_aux > 0.0) ? i_aux : 1.0;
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
  v_seed = i_seed;
  v_size_px = i_size;
  v_aspect = aspect;
  v_aspect_raw = i_aux;
}
#else
layout(location = 0) out vec4 out_color;

// Only the called shape's code reaches the translated program.
#include "shapes/primitives.glsl"
#include "shapes/winter.glsl"
#include "shapes/meadow.glsl"
#include "shapes/beach.glsl"
#include "shapes/woodland.glsl"

vec4 droplet_shape(vec2 uv) { return vec4(vec3(1.0), 1.0 - smoothstep(0.55, 1.0, length(uv))); }

// A white shape in the instance colour.
vec4 tinted(vec4 shaped) { return vec4(shaped.rgb * v_color.rgb, shaped.a); }

// The program's shape at this pixel: straight colour and opacity. `px` is the
// fragment position in frame pixels, `aa` 1.5 pixels in shape units.
vec4 program_shape(vec2 px, float aa) {
  vec2 uv = v_uv;
  vec3 tint = v_color.rgb;
  float aux = v_aspect_raw;
#if defined(PARTICLE_SHAPE_SHARD)
  return shard_shape(uv, v_seed, aa, tint);
#elif defined(PARTICLE_SHAPE_CRUST)
  return crust_shape(uv, aa, v_aspect, tint);
#elif defined(PARTICLE_SHAPE_ICICLE)
  return icicle_shape(uv, v_seed, 1.5 / max(v_size_px * v_aspect, 1.0), tint);
#elif defined(PARTICLE_SHAPE_FLAKE)
  return tinted(flake_shape(uv));
#elif defined(PARTICLE_SHAPE_PLOW)
  return plow_shape(uv, v_seed, v_aspect, 2.0 / max(v_size_px, 1.0));
#elif defined(PARTICLE_SHAPE_SNOW_SEGMENT)
  vec4 shaped = snow_segment(uv, v_color, v_seed, v_size_px, px.x);
  if (shaped.a <= 0.0) discard;
  return shaped;
#elif defined(PARTICLE_SHAPE_PENGUIN)
  return penguin_shape(uv, v_seed, aux, aa);
#elif defined(PARTICLE_SHAPE_SEED)
  return seed_shape(uv, v_seed, aa, tint);
#elif defined(PARTICLE_SHAPE_BUTTERFLY)
  return butterfly_shape(uv, v_seed, aux, aa);
#elif defined(PARTICLE_SHAPE_FLOWER)
  return flower_shape(uv, v_seed, aux, v_color.r, aa);
#elif defined(PARTICLE_SHAPE_LAMB)
  return lamb_shape(uv, v_seed, aux, aa);
#elif defined(PARTICLE_SHAPE_SHELL)
  return tinted(shell_shape(uv, v_seed, aa));
#elif defined(PARTICLE_SHAPE_STARFISH)
  return tinted(starfish_shape(uv, v_seed, aa));
#elif defined(PARTICLE_SHAPE_PEBBLE)
  return tinted(pebble_shape(uv, v_seed, aa));
#elif defined(PARTICLE_SHAPE_CRAB)
  return crab_shape(uv, aux, aa);
#elif defined(PARTICLE_SHAPE_BOAT)
  return boat_shape(uv, aa);
#elif defined(PARTICLE_SHAPE_FISH)
  return fish_shape(uv, aux, v_seed, aa);
#elif defined(PARTICLE_SHAPE_WEB)
  return web_shape(uv, v_size_px, v_seed, v_color.rgb, aux);
#elif defined(PARTICLE_SHAPE_MUSHROOM)
  return mushroom_shape(uv, v_seed, aa);
#elif defined(PARTICLE_SHAPE_HEDGEHOG)
  return hedgehog_shape(uv, v_seed, aux, aa);
#elif defined(PARTICLE_SHAPE_SPIDER)
  return spider_shape(uv, aa);
#elif defined(PARTICLE_SHAPE_DROPLET)
  return tinted(droplet_shape(uv));
#else
#error "a particle program draws the shape its PARTICLE_SHAPE_<NAME> names"
#endif
}

void main() {
  vec2 px = gl_FragCoord.xy;
  float vis = visibility_between(px, v_occluders.x, v_occluders.y);
  if (vis <= 0.0) discard;
  vec4 shaped = program_shape(px, 1.5 / max(v_size_px, 1.0));
  out_color = premul(shaped.rgb, shaped.a * v_color.a * vis);
}
#endif
