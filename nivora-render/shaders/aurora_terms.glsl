// The aurora curtains' shape along the layer, drawn every frame into a terms
// texture of one texel per layer column (x; per 1 / smooth_scale() columns) and
// curtain (y): everything of a curtain that depends on the column and the time
// alone. r: the height of its
// lower edge as a share of the layer height; g: the brightness of its rays there.
#ifdef NIVORA_VERTEX
void main() { gl_Position = vs_full(gl_VertexIndex); }
#else
layout(location = 0) out vec4 out_color;

float smooth1(float x, float i) { return vnoise(vec2(x, i * 13.7)); }

vec4 fs_main(vec2 texel_centre) {
  float i = floor(texel_centre.y);
  float t = g.time;
  float fx = texel_centre.x / smooth_scale() / g.size.x * (g.size.x / g.size.y) * (0.8 + 0.3 * i) + i * 3.7;
  float base = 0.16 + 0.05 * i + 0.08 * (smooth1(fx * 0.9 + t * 0.03 * (1.0 + 0.4 * i), i) - 0.5)
               + 0.03 * sin(fx * 1.6 + t * 0.18 + i * 2.0);
  float warp = 1.8 * sin(fx * 2.3 + t * 0.15 + i) + 0.9 * sin(fx * 5.1 - t * 0.11);
  float r1 = 0.5 + 0.5 * sin(fx * 14.0 + warp + t * 0.2);
  float r2 = 0.5 + 0.5 * sin(fx * 37.0 + warp * 2.0 - t * 0.13);
  float mixed = 0.65 * r1 + 0.35 * r2;
  float rays = 0.3 + 0.7 * mixed * mixed;
  float breathe = 0.75 + 0.25 * sin(t * 0.3 + fx * 0.7 + i * 2.1);
  return vec4(base, rays * breathe, 0.0, 0.0);
}

void main() { out_color = fs_main(gl_FragCoord.xy); }
#endif
