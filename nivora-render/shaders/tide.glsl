// Tide: sand and water rising from the bottom edge, one grid column per spacing.
#include "stages/tiled_pass.glsl"
#ifndef NIVORA_VERTEX

vec4 fs_main(vec2 px) {
  float s = g.scale;
  float band = frame_param(PARAM_TIDE_BAND);
  float bottom = g.size.y;
  // Water and sand never rise above the band, so most of the layer has nothing to draw.
  if (px.y < bottom - band - max(TIDE_SURFACE_REACH * s, 1.0)) return vec4(0.0);

  float spacing = frame_param(PARAM_TIDE_SPACING);
  float columns = float(textureSize(sampler2D(grid_tex, grid_samp), 0).x);
  float u = (px.x / spacing + 0.5) / columns;
  float h = grid_at(vec2(u, (TIDE_WATER_ROW + 0.5) / TIDE_GRID_ROWS)).r * band;
  float sand = grid_at(vec2(u, (TIDE_SAND_ROW + 0.5) / TIDE_GRID_ROWS)).r * band;
  float depth = px.y - (bottom - h);
  float sand_depth = px.y - (bottom - sand);
  bool has_water = h >= 1.5 * s;
  // Nothing here: transparent whether or not an occluder covers the pixel, so skip the occluder test.
  if (sand_depth < -1.0 && (!has_water || depth < -TIDE_SURFACE_REACH * s)) return vec4(0.0);
  float vis = visibility_of(px, v_occluders);
  if (vis <= 0.0) return vec4(0.0);

  vec4 result = vec4(0.0);
  if (sand > 1.0 * s) {
    float a_s = smoothstep(-0.8, 0.8, sand_depth);
    float grain = vnoise(px / (1.4 * s));
    float speck = step(0.93, hash21(floor(px / (2.0 * s))));
    vec3 colour = mix(vec3(0.97, 0.89, 0.72), vec3(0.90, 0.78, 0.58), smoothstep(0.0, 18.0 * s, sand_depth))
                  * (0.94 + 0.08 * grain);
    colour = mix(colour, vec3(0.72, 0.60, 0.46), 0.5 * speck);
    // Sand under water is darker.
    float wet = smoothstep(-1.0 * s, 2.0 * s, depth) * step(1.5 * s, h);
    colour = mix(colour, colour * vec3(0.78, 0.80, 0.84), wet);
    result = vec4(colour * a_s, a_s);
  }
  if (has_water && depth > -TIDE_SURFACE_REACH * s) {
    float foam_line = 1.0 - smoothstep(0.0, 3.5 * s, abs(depth));
    // Foam in the water only just below the surface; the fine noise only there.
    float foam_body = 0.0;
    if (depth >= 0.0 && depth < 12.0 * s) {
      float n = fbm(vec2(px.x / (18.0 * s) - 0.6 * g.time, px.y / (9.0 * s)));
      foam_body = smoothstep(0.55, 0.8, n) * (1.0 - smoothstep(0.0, 12.0 * s, depth));
    }
    float wt = clamp(depth / max(h, 1.0), 0.0, 1.0);
    // The light pattern is smooth: drawn at a lower resolution (see tide_terms).
    float caustic = 0.25 * smoothstep(0.6, 0.9, terms_field(px, field_spacing(TIDE_FIELD_SPACING)).r);
    vec3 colour = mix(vec3(0.42, 0.84, 0.92), vec3(0.10, 0.46, 0.66), wt) + caustic;
    float a_w = step(0.0, depth) * (0.38 + 0.22 * wt);
    float foam = clamp(0.9 * foam_line + 0.7 * foam_body, 0.0, 1.0);
    colour = mix(colour, vec3(1.0), foam);
    float a = clamp(max(a_w, 0.9 * foam), 0.0, 1.0) * g.intensity;
    result = vec4(colour * a, a) + result * (1.0 - a);
  }
  return result * vis;
}

void main() { out_color = fs_main(gl_FragCoord.xy); }
#endif
