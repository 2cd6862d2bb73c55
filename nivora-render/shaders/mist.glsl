// Mist: drifting fog from the grid of densities.
#include "stages/tiled_pass.glsl"
#ifndef NIVORA_VERTEX

// Where nothing is drawn the pixel is discarded rather than returned transparent:
// the pass is the first thing drawn on the cleared layer, so both leave
// (0, 0, 0, 0), but a GPU can drop a group of discarded pixels at once. The grid
// is read first, so pixels without fog skip the occluder walk. The drifting noise
// is smooth and comes from the terms texture, drawn at a lower resolution.
vec4 fs_main(vec2 px) {
  float density = grid_at_cells(px, frame_param(PARAM_MIST_CELL)).r;
  if (density < MIST_THINNEST_FOG) discard;
  float vis = visibility_of(px, v_occluders);
  if (vis <= 0.0) discard;
  vec2 noise = terms_field(px).rg;
  float n1 = noise.r;
  float n2 = noise.g;
  float fog = density * (0.6 + 0.9 * (n1 - 0.5) + 0.45 * (n2 - 0.5));
  float a = clamp(fog, 0.0, 1.0) * 0.62 * g.intensity;
  vec3 colour = mix(vec3(0.80, 0.80, 0.86), vec3(0.96, 0.95, 0.98), n2);
  return premul(colour, a) * vis;
}

void main() { out_color = fs_main(gl_FragCoord.xy); }
#endif
