// Mist: drifting fog from the grid of densities.
#ifdef NIVORA_VERTEX
void main() { gl_Position = vs_full(gl_VertexIndex); }
#else
layout(location = 0) out vec4 out_color;

vec4 fs_main(vec2 px) {
  float s = g.scale;
  float density = grid_at(px / g.size).r;
  float vis = visibility(px, LAYER_ALL);
  if (vis <= 0.0 || density < 0.01) return vec4(0.0);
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
