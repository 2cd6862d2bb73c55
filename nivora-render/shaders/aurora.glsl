// Aurora: light curtains near the top, stars, and a glow along chosen window tops.
#ifdef NIVORA_VERTEX
layout(location = TILE_ATTRIBUTE_RECT) in vec4 i_tile;
layout(location = TILE_ATTRIBUTE_OCCLUDERS) in uint i_occluders;
layout(location = TILE_ATTRIBUTE_RECTS) in uint i_rects;
layout(location = 0) flat out uint v_occluders;
layout(location = 1) flat out uint v_rects;
void main() {
  gl_Position = vs_tile(gl_VertexIndex, i_tile);
  v_occluders = i_occluders;
  v_rects = i_rects;
}
#else
layout(location = 0) flat in uint v_occluders;
layout(location = 1) flat in uint v_rects;
layout(location = 0) out vec4 out_color;

vec4 fs_main(vec2 px) {
  float s = g.scale;
  float t = g.time;
  float vis = visibility_of(px, v_occluders);
  if (vis <= 0.0) return vec4(0.0);
  vec2 uv = px / g.size;

  // The curtains are smooth and come whole from the field (see aurora_terms),
  // already scaled and clipped; the stars and the glow stay sharp.
  vec3 curtains = uv.y < AURORA_CURTAIN_SHARE ? terms_field(px, aurora_field_spacing()).rgb : vec3(0.0);
  vec3 c = vec3(0.0);
  if (uv.y < AURORA_SKY_SHARE) {
    vec2 cell = floor(px / (26.0 * s));
    float h = hash21(cell);
    if (h > 0.86) {
      vec2 centre = (cell + vec2(hash21(cell + 3.1), hash21(cell + 7.7))) * 26.0 * s;
      float r = length(px - centre) / s;
      float radius = 0.6 + fract(h * 13.0);
      float twinkle = 0.55 + 0.45 * sin(t * (1.0 + 2.0 * fract(h * 7.0)) + h * 40.0);
      float star = (1.0 - smoothstep(0.4 * radius, radius, r)) * twinkle * (1.0 - smoothstep(0.45, 0.7, uv.y));
      c += vec3(0.95, 0.97, 1.0) * star * 0.9;
    }
  }

  // The glow reaches AURORA_GLOW_REACH, twelve glow lengths (12 scale pixels):
  // beyond it, it adds less than a hundredth of a colour step. Only the rects of
  // v_rects (bit k: rect k) come that near this pixel's rectangle.
  float glow = 0.0;
  for (uint k = 0u; (v_rects >> k) != 0u; k++) {
    if (((v_rects >> k) & 1u) == 0u) continue;
    vec4 r = g.rects[k];
    // Only near the top edge and the top corners: nothing below them or far off.
    if (box_apart(px, px, r, AURORA_GLOW_REACH * s)) continue;
    float rad = min(g.occluder_radius, min(r.z * 0.5, r.w * 0.5));
    float sides = 1.0 - smoothstep(r.y + rad, r.y + rad + AURORA_GLOW_DROP * s, px.y);
    if (sides <= 0.0) continue;
    float distance_px = max(rounded_rect_distance(px, r, g.occluder_radius), 0.0);
    glow += exp(-distance_px / (12.0 * s)) * sides * (0.75 + 0.25 * sin(0.6 * t + r.x * 0.01));
  }
  c += vec3(0.3, 0.95, 0.78) * min(glow, 1.2) * 0.5;

  vec3 colour = min(curtains + c * 1.25, vec3(1.0)) * g.intensity * 0.9;
  float alpha = max(colour.r, max(colour.g, colour.b));
  return vec4(colour, alpha) * vis;
}

void main() { out_color = fs_main(gl_FragCoord.xy); }
#endif
