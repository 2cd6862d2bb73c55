// Mist: drifting fog from the grid of densities.
#include "stages/tiled_pass.glsl"
#ifndef NIVORA_VERTEX

// The fog is smooth and comes whole from the field (see mist_terms); only the
// windows' edges are drawn at every pixel. Where there is no fog the pixel is
// discarded rather than returned transparent: the pass is the first thing drawn
// on the cleared layer, so both leave (0, 0, 0, 0), but a GPU can drop a group of
// discarded pixels at once. The field is read first, so pixels without fog skip
// the occluder walk.
vec4 fs_main(vec2 px) {
  vec4 fog = terms_field(px, field_spacing(MIST_FIELD_SPACING));
  if (fog.a <= 0.0) discard;
  float vis = visibility_of(px, v_occluders);
  if (vis <= 0.0) discard;
  return fog * vis;
}

void main() { out_color = fs_main(gl_FragCoord.xy); }
#endif
