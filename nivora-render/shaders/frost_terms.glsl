// Frost's noise that does not change with time, drawn once per layer size and
// scale into a terms texture of one texel per pixel: the noise of the ice edge (r)
// and the warp of each of the three line families (g, b, a).
#ifdef NIVORA_VERTEX
void main() { gl_Position = vs_full(gl_VertexIndex); }
#else
layout(location = 0) out vec4 out_color;

vec4 fs_main(vec2 px) {
  vec2 p = px / (18.0 * g.scale);
  vec4 terms;
  terms.r = fbm(p * 0.5);
  for (int k = 0; k < 3; k++) terms[k + 1] = fbm(p * 0.9 + float(k) * 7.0);
  return terms;
}

void main() { out_color = fs_main(gl_FragCoord.xy); }
#endif
