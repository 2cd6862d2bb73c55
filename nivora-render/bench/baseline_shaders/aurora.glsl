// The shader as it was before the passes read terms textures: kept only for the
// pass-cost benchmark, which draws both in one run.
// Aurora: light curtains near the top, stars, and a glow along chosen window tops.
#ifdef NIVORA_VERTEX
void main() { gl_Position = vs_full(gl_VertexIndex); }
#else
layout(location = 0) out vec4 out_color;

float smooth1(float x, float i) { return vnoise(vec2(x, i * 13.7)); }

vec3 curtain(vec2 uv, float aspect, float i, float t, float ripple) {
  float fx = uv.x * aspect * (0.8 + 0.3 * i) + i * 3.7;
  float base = 0.16 + 0.05 * i + 0.08 * (smooth1(fx * 0.9 + t * 0.03 * (1.0 + 0.4 * i), i) - 0.5)
               + 0.03 * sin(fx * 1.6 + t * 0.18 + i * 2.0);
  float d = uv.y - base + ripple;  // positive below the base line
  // A sharp lower edge, long rays fading upwards.
  float v = d > 0.0 ? exp(-d * d / 0.0006) : exp(d / (0.10 + 0.04 * i));
  float warp = 1.8 * sin(fx * 2.3 + t * 0.15 + i) + 0.9 * sin(fx * 5.1 - t * 0.11);
  float r1 = 0.5 + 0.5 * sin(fx * 14.0 + warp + t * 0.2);
  float r2 = 0.5 + 0.5 * sin(fx * 37.0 + warp * 2.0 - t * 0.13);
  float mixed = 0.65 * r1 + 0.35 * r2;
  float rays = 0.3 + 0.7 * mixed * mixed;
  float breathe = 0.75 + 0.25 * sin(t * 0.3 + fx * 0.7 + i * 2.1);
  vec3 colour = mix(vec3(0.22, 1.0, 0.58), vec3(0.15, 0.8, 0.95), 0.45 * i);
  // Falling towards the top: GLSL leaves smoothstep with edge0 > edge1 undefined,
  // so the rising form is mirrored instead.
  colour = mix(colour, vec3(0.80, 0.40, 1.0), 0.8 * (1.0 - smoothstep(-0.16, -0.02, d)));
  return colour * v * rays * breathe;
}

vec4 fs_main(vec2 px) {
  float s = g.scale;
  float t = g.time;
  float vis = visibility(px, LAYER_ALL);
  if (vis <= 0.0) return vec4(0.0);
  vec2 uv = px / g.size;
  float aspect = g.size.x / g.size.y;

  vec2 cur = vec2(frame_param(PARAM_AURORA_CURSOR_X), frame_param(PARAM_AURORA_CURSOR_Y));
  float dist = length(px - cur) / s;
  float near = frame_param(PARAM_AURORA_CURSOR_PRESENT) * exp(-dist / 200.0);
  float ripple = near * 0.018 * sin(dist / 16.0 - 5.0 * t);  // rings travelling outwards
  float boost = 1.0 + near * (0.6 + 1.2 * frame_param(PARAM_AURORA_CURSOR_SPEED));

  vec3 c = vec3(0.0);
  if (uv.y < 0.55) {
    for (int i = 0; i < 3; i++) {
      float fi = float(i);
      c += curtain(uv, aspect, fi, t, ripple) * (0.85 - 0.2 * fi);
    }
    c *= (1.0 - smoothstep(0.30, 0.52, uv.y)) * boost;
  }

  if (uv.y < 0.7) {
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

  float glow = 0.0;
  for (uint k = 0u; k < min(g.rect_count, 32u); k++) {
    vec4 r = g.rects[k];
    float rad = min(g.occluder_radius, min(r.z * 0.5, r.w * 0.5));
    float distance_px = max(rounded_rect_distance(px, r, g.occluder_radius), 0.0);
    // Only near the top edge and the top corners.
    float sides = 1.0 - smoothstep(r.y + rad, r.y + rad + 30.0 * s, px.y);
    glow += exp(-distance_px / (12.0 * s)) * sides * (0.75 + 0.25 * sin(0.6 * t + r.x * 0.01));
  }
  c += vec3(0.3, 0.95, 0.78) * min(glow, 1.2) * 0.5;

  vec3 colour = min(c * 1.25, vec3(1.0)) * g.intensity * 0.9;
  float alpha = max(colour.r, max(colour.g, colour.b));
  return vec4(colour, alpha) * vis;
}

void main() { out_color = fs_main(gl_FragCoord.xy); }
#endif
