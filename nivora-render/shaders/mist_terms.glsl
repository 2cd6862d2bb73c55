// Mist's drifting noise, a smooth field drawn every frame at one texel per
// TERMS_FIELD_DIVISOR pixels each way: r = the broad drift, g = the finer one.
#ifdef NIVORA_VERTEX
void main() { gl_Position = vs_full(gl_VertexIndex); }
#else
layout(location = 0) out vec4 out_color;

// Texels this far from fog (in texels) are still drawn: the pass filters between
// neighbouring texels.
const float FOG_MARGIN_TEXELS = 1.0;

vec4 fs_main(vec2 texel_centre) {
  vec2 px = field_pixel(texel_centre);
  float cell = frame_param(PARAM_MIST_CELL);
  float reach = FOG_MARGIN_TEXELS * TERMS_FIELD_DIVISOR;
  float nearby = max(max(grid_at_cells(px + vec2(-reach, -reach), cell).r, grid_at_cells(px + vec2(reach, -reach), cell).r),
                     max(grid_at_cells(px + vec2(-reach, reach), cell).r, grid_at_cells(px + vec2(reach, reach), cell).r));
  if (max(nearby, grid_at_cells(px, cell).r) < MIST_MIN_DENSITY) discard;
  vec2 p = px / (260.0 * g.scale);
  float n1 = fbm(vec2(p.x - 0.02 * g.time, 2.4 * p.y));
  float n2 = fbm(vec2(3.1 * p.x - 0.045 * g.time, 5.0 * p.y) + n1);
  return vec4(n1, n2, 0.0, 0.0);
}

void main() { out_color = fs_main(gl_FragCoord.xy); }
#endif
