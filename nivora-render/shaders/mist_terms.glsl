// Mist's drifting noise, a smooth field drawn every frame at one texel per
// field_spacing() pixels each way: r = the broad drift, g = the finer one.
#ifdef NIVORA_VERTEX
void main() { gl_Position = vs_full(gl_VertexIndex); }
#else
layout(location = 0) out vec4 out_color;

vec4 fs_main(vec2 texel_centre) {
  vec2 p = field_pixel(texel_centre) / (260.0 * g.scale);
  float n1 = fbm(vec2(p.x - 0.02 * g.time, 2.4 * p.y));
  float n2 = fbm(vec2(3.1 * p.x - 0.045 * g.time, 5.0 * p.y) + n1);
  return vec4(n1, n2, 0.0, 0.0);
}

void main() { out_color = fs_main(gl_FragCoord.xy); }
#endif
