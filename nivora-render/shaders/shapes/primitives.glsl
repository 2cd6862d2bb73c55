// Distances and painting every shape family draws with. Distances are in the
// shape frame (-1..1, y up); negative inside.

float seg_dist(vec2 p, vec2 a, vec2 b) {
  vec2 pa = p - a;
  vec2 ba = b - a;
  float h = clamp(dot(pa, ba) / dot(ba, ba), 0.0, 1.0);
  return length(pa - ba * h);
}

float sd_box(vec2 p, vec2 c, vec2 h, float r) {
  vec2 q = abs(p - c) - (h - r);
  return length(max(q, 0.0)) + min(max(q.x, q.y), 0.0) - r;
}

float sd_disc(vec2 p, vec2 c, float r) { return length(p - c) - r; }
float sd_ellipse(vec2 p, vec2 c, vec2 radii) { return length((p - c) / radii) - 1.0; }

// Paints one primitive of a layered shape over acc (colours are straight inside a shape).
vec4 layer_on(vec4 acc, float d, float e, vec3 colour) {
  float a = 1.0 - smoothstep(-e, e, d);
  return vec4(mix(acc.rgb, colour, a), max(acc.a, a));
}

vec2 rot2(vec2 p, float angle) {
  float c = cos(angle);
  float s = sin(angle);
  return vec2(c * p.x - s * p.y, s * p.x + c * p.y);
}
