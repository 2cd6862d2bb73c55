// Mist's fog, a smooth field drawn every frame at one texel per
// field_spacing(MIST_FIELD_SPACING) pixels each way: the fog's premultiplied
// colour and alpha from the grid's density and two drifting noises. The pass adds
// only what must stay sharp (the windows' edges).
#ifdef NIVORA_VERTEX
void main() { gl_Position = vs_full(gl_VertexIndex); }
#else
layout(location = 0) out vec4 out_color;

vec4 fs_main(vec2 texel_centre) {
  vec2 px = field_pixel(texel_centre, field_spacing(MIST_FIELD_SPACING));
  float density = grid_at_cells(px, frame_param(PARAM_MIST_CELL)).r;
  if (density < MIST_THINNEST_FOG) return vec4(0.0);
  vec2 p = px / (260.0 * g.scale);
  float n1 = fbm(vec2(p.x - 0.02 * g.time, 2.4 * p.y));
  float n2 = fbm(vec2(3.1 * p.x - 0.045 * g.time, 5.0 * p.y) + n1);
  float fog = density * (0.6 + 0.9 * (n1 - 0.5) + 0.45 * (n2 - 0.5));
  float a = clamp(fog, 0.0, 1.0) * 0.62 * g.intensity;
  vec3 colour = mix(vec3(0.80, 0.80, 0.86), vec3(0.96, 0.95, 0.98), n2);
  return premul(colour, a);
}

void main() { out_color = fs_main(gl_FragCoord.xy); }
#endif
