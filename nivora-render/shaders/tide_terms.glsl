// The light pattern under the tide's water, a smooth field drawn every frame at
// one texel per field_spacing(TIDE_FIELD_SPACING) pixels each way (r); only in
// the band the water stays in.
#ifdef NIVORA_VERTEX
void main() { gl_Position = vs_full(gl_VertexIndex); }
#else
layout(location = 0) out vec4 out_color;

vec4 fs_main(vec2 texel_centre) {
  float spacing = field_spacing(TIDE_FIELD_SPACING);
  vec2 px = field_pixel(texel_centre, spacing);
  float s = g.scale;
  // The pass filters between neighbouring texels, so one texel more is drawn.
  float top = g.size.y - frame_param(PARAM_TIDE_BAND) - max(TIDE_SURFACE_REACH * s, 1.0) - 2.0 * spacing;
  if (px.y < top) discard;
  float caustic = fbm(vec2(px.x / (30.0 * s) + 0.15 * g.time, px.y / (14.0 * s) - 0.25 * g.time));
  return vec4(caustic, 0.0, 0.0, 0.0);
}

void main() { out_color = fs_main(gl_FragCoord.xy); }
#endif
