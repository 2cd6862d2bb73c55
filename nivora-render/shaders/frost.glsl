// Frost: crystals of ice grown from the grid of ice amounts.
#include "stages/tiled_pass.glsl"
#ifndef NIVORA_VERTEX

// Three hexagonal line families with fine side branches near each main line;
// `warps` holds each family's noise (see frost_terms).
float crystals(vec2 p, float width, vec3 warps) {
  float best = 0.0;
  for (int k = 0; k < 3; k++) {
    float angle = float(k) * 1.0472 + 0.35;
    vec2 dir = vec2(cos(angle), sin(angle));
    float warp = warps[k] * 1.6;
    float line = abs(fract(dot(p * 1.8, dir) + warp) - 0.5);
    float b = abs(fract(dot(p * 7.0, vec2(-dir.y, dir.x)) + warp * 3.0) - 0.5);
    float branch = (1.0 - smoothstep(0.0, width * 1.6, b)) * (1.0 - smoothstep(0.0, 0.32, line)) * 0.55;
    best = max(best, max(1.0 - smoothstep(0.0, width, line), branch));
  }
  return best;
}

// The noisy edge moves the ice amount by less than 0.25 either way and cover
// starts at 0.28, so below FROST_MIN_ICE (0.03) there is no frost whatever the noise.
// Pixels without frost are discarded rather than returned transparent: over the
// cleared target both leave (0, 0, 0, 0). On llvmpipe a block of pixels that all
// leave early skips the rest of the program either way, but one that discards
// also skips the blend (about a third cheaper than returning, measured); a block
// where only some pixels leave runs everything. The noise that does not change
// with time comes from the terms texture, one texel per pixel.
vec4 fs_main(vec2 px) {
  float s = g.scale;
  float ice = grid_at_cells(px, frame_param(PARAM_FROST_CELL)).r;
  if (ice < FROST_MIN_ICE) discard;
  float vis = visibility_of(px, v_occluders);
  if (vis <= 0.0) discard;
  vec4 terms = terms_texel(ivec2(px));
  vec2 p = px / (18.0 * s);
  float front = ice + (terms.r - 0.5) * 0.5;
  float cover = smoothstep(0.28, 0.5, front);
  if (cover <= 0.001) discard;
  float dense = smoothstep(0.45, 1.0, front);
  float width = mix(0.035, 0.16, dense);
  float c = crystals(p, width, terms.gba);
  float grain = vnoise(px / (2.0 * s));
  float tw = hash21(floor(px / (3.0 * s)));
  float sparkle = step(0.992, tw) * (0.5 + 0.5 * sin(g.time * 3.0 + tw * 40.0)) * cover;
  float haze = dense * dense * (0.10 + 0.12 * grain);
  float a = (cover * (0.55 * c + haze + 0.03) + sparkle * 0.7) * g.intensity;
  vec3 colour = mix(vec3(0.78, 0.89, 1.0), vec3(1.0), clamp(c * 0.6 + sparkle, 0.0, 1.0));
  // Frost never hides more than 85 % of the desktop.
  return premul(colour, min(a, 0.85)) * vis;
}

void main() { out_color = fs_main(gl_FragCoord.xy); }
#endif
