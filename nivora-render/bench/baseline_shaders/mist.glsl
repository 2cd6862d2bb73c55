// The shader as it was before the passes read terms textures: kept only for the
// pass-cost benchmark, which draws both in one run.
// Mist: drifting fog from the grid of densities.
#ifdef NIVORA_VERTEX
void main() { gl_Position = vs_full(gl_VertexIndex); }
#else
layout(location = 0) out vec4 out_color;

// Thinner fog than this is not drawn at all.
const float MIST_MIN_DENSITY = 0.01;

// Where nothing is drawn the pixel is discarded rather than returned transparent:
// the pass is the first thing drawn on the cleared layer, so both leave
// (0, 0, 0, 0), but a GPU can drop a group of discarded pixels at once. The grid
// is read first, so pixels without fog skip the occluder walk as well as the noise.
vec4 fs_main(vec2 px) {
  float density = grid_at_cells(px, frame_param(PARAM_MIST_CELL)).r;
  if (density < MIST_MIN_DENSITY) discard;
  float vis = visibility(px, LAYER_ALL);
  if (vis <= 0.0) discard;
  float s = g.scale;
  vec2 p = px / (260.0 * s);
  float n1 = fbm(vec2(p.x - 0.02 * g.time, 2.4 * p.y));
  float n2 = fbm(vec2(3.1 * p.x - 0.045 * g.time, 5.0 * p.y) + n1);
  float fog = density * (0.6 + 0.9 * (n1 - 0.5) + 0.45 * (n2 - 0.5));
  float a = clamp(fog, 0.0, 1.0) * 0.62 * g.intensity;
  vec3 colour = mix(vec3(0.80, 0.80, 0.86), vec3(0.96, 0.95, 0.98), n2);
  return premul(colour, a) * vis;
}

void main() { out_color = fs_main(gl_FragCoord.xy); }
#endif
