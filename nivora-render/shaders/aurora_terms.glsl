// The aurora's curtains, a smooth field drawn every frame at one texel per
// aurora_field_spacing() pixels each way over the part of the layer they stay
// in: their colour with the cursor's ripple and boost, scaled and clipped as the
// pass shows it (rgb; the pass adds stars and glow, which only brighten, so
// clipping first changes nothing).
#ifdef NIVORA_VERTEX
void main() { gl_Position = vs_full(gl_VertexIndex); }
#else
layout(location = 0) out vec4 out_color;

float smooth1(float x, float i) { return vnoise(vec2(x, i * 13.7)); }

// Curtain i at the pixel px: a sharp lower edge at a height that wanders along
// the layer, long rays fading upwards.
vec3 curtain(vec2 px, float uv_y, float i, float ripple) {
  float t = g.time;
  float fx = px.x / g.size.y * (0.8 + 0.3 * i) + i * 3.7;
  float base = 0.16 + 0.05 * i + 0.08 * (smooth1(fx * 0.9 + t * 0.03 * (1.0 + 0.4 * i), i) - 0.5)
               + 0.03 * sin(fx * 1.6 + t * 0.18 + i * 2.0);
  float warp = 1.8 * sin(fx * 2.3 + t * 0.15 + i) + 0.9 * sin(fx * 5.1 - t * 0.11);
  float r1 = 0.5 + 0.5 * sin(fx * 14.0 + warp + t * 0.2);
  float r2 = 0.5 + 0.5 * sin(fx * 37.0 + warp * 2.0 - t * 0.13);
  float mixed = 0.65 * r1 + 0.35 * r2;
  float rays = (0.3 + 0.7 * mixed * mixed) * (0.75 + 0.25 * sin(t * 0.3 + fx * 0.7 + i * 2.1));

  float d = uv_y - base + ripple;  // positive below the lower edge
  float v = d > 0.0 ? exp(-d * d / 0.0006) : exp(d / (0.10 + 0.04 * i));
  vec3 colour = mix(vec3(0.22, 1.0, 0.58), vec3(0.15, 0.8, 0.95), 0.45 * i);
  // Falling towards the top: GLSL leaves smoothstep with edge0 > edge1 undefined,
  // so the rising form is mirrored instead.
  colour = mix(colour, vec3(0.80, 0.40, 1.0), 0.8 * (1.0 - smoothstep(-0.16, -0.02, d)));
  return colour * v * rays;
}

vec4 fs_main(vec2 texel_centre) {
  vec2 px = field_pixel(texel_centre, aurora_field_spacing());
  float uv_y = px.y / g.size.y;
  if (uv_y >= AURORA_CURTAIN_SHARE) return vec4(0.0);
  float s = g.scale;
  vec2 cur = vec2(frame_param(PARAM_AURORA_CURSOR_X), frame_param(PARAM_AURORA_CURSOR_Y));
  float dist = length(px - cur) / s;
  float near = frame_param(PARAM_AURORA_CURSOR_PRESENT) * exp(-dist / 200.0);
  float ripple = near * 0.018 * sin(dist / 16.0 - 5.0 * g.time);  // rings travelling outwards
  float boost = 1.0 + near * (0.6 + 1.2 * frame_param(PARAM_AURORA_CURSOR_SPEED));

  vec3 c = vec3(0.0);
  for (int i = 0; i < AURORA_CURTAINS; i++) c += curtain(px, uv_y, float(i), ripple) * (0.85 - 0.2 * float(i));
  c *= (1.0 - smoothstep(0.30, 0.52, uv_y)) * boost;
  return vec4(min(c * 1.25, vec3(1.0)), 0.0);
}

void main() { out_color = fs_main(gl_FragCoord.xy); }
#endif
