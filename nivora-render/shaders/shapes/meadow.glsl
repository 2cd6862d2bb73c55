// Meadow shapes: dandelion seed, butterfly, flower, lamb.
// Each returns a straight colour and opacity; layered ones paint with layer_on.

// Flower kinds come from the seed: floor(seed / FLOWER_KIND_STRIDE). Any kind
// the shape does not name below the tuft is drawn as a dandelion.

// The white of a seed's plume: filaments, their tip beads and a faint fluff.
float meadow_seed_plume(vec2 uv, float seed, float aa) {
  const vec2 head = vec2(0.0, 0.16);
  vec2 d = uv - head;
  float r = length(d);
  float angle = atan(d.x, d.y);  // from +y towards +x
  float k = clamp(round(angle / 0.21), -6.0, 6.0);
  float reach = 0.70 + 0.07 * sin(3.1 * k + seed);
  float perp = abs(r * sin(angle - 0.21 * k));
  float w = 0.010 + 0.6 * aa;
  float filament = (1.0 - smoothstep(w, w + aa, perp)) * step(r, reach) * step(abs(angle), 1.45)
                   * (0.55 + 0.45 * r / reach);  // fainter towards the centre
  float tip = 1.0 - smoothstep(0.03, 0.03 + aa, length(uv - head - reach * vec2(sin(0.21 * k), cos(0.21 * k))));
  float halo = max(r - 0.15, 0.0);
  float fluff = exp(-9.0 * halo * halo) * 0.16 * step(-0.1, d.y + 0.25);
  return max(max(filament, 0.9 * tip), fluff);
}

// A plume of filaments on a stalk with a brown achene; the plume takes the tint.
// A faint shadow a pixel below and to the right keeps the pale plume visible over
// light windows; over dark ones it vanishes.
vec4 seed_shape(vec2 uv, float seed, float aa, vec3 tint) {
  const vec2 head = vec2(0.0, 0.16);
  float white = meadow_seed_plume(uv, seed, aa);
  float shadow = 0.35 * meadow_seed_plume(uv - vec2(0.8 * aa, -1.2 * aa), seed, aa);
  float stalk = 1.0 - smoothstep(0.014, 0.014 + aa, seg_dist(uv, head, vec2(0.0, -0.74)));
  float achene = 1.0 - smoothstep(1.0, 1.0 + 12.0 * aa, length((uv - vec2(0.0, -0.80)) / vec2(0.045, 0.085)));
  float opacity = max(max(white, 0.85 * stalk), achene);
  vec3 colour = mix(tint, vec3(0.58, 0.45, 0.33), achene * (1.0 - white));
  float total = opacity + shadow * (1.0 - opacity);
  vec3 shade = vec3(0.30, 0.28, 0.27);
  return vec4((colour * opacity + shade * shadow * (1.0 - opacity)) / max(total, 1e-4), total);
}

// Where a stem bent by `bend` passes at height y. Squared by hand: a power of a
// base that interpolation pushes just below 0 is undefined.
float meadow_stem_x(float bend, float y) {
  float t = (y + 1.0) / 2.0;
  return bend * t * t;
}

// Three blades leaning with the sway.
vec4 meadow_grass_tuft(vec2 uv, float v, float sway, float aa) {
  vec4 acc = vec4(0.0);
  for (int i = 0; i < 3; i++) {
    float j = float(i - 1);
    vec2 tip = vec2(0.45 * j + 1.2 * sway, 0.95 - 0.3 * abs(j));
    vec2 mid = vec2(0.12 * j + 0.4 * sway, 0.0);
    float d = min(seg_dist(uv, vec2(0.15 * j, -1.0), mid), seg_dist(uv, mid, tip))
              - 0.1 * (1.0 - 0.4 * (uv.y + 1.0));  // blades thin towards the top
    acc = layer_on(acc, d, aa, mix(vec3(0.40, 0.68, 0.34), vec3(0.55, 0.80, 0.42), v + 0.1 * j));
  }
  return acc;
}

// A bending stalk with three round leaves that open as it grows.
vec4 meadow_clover(vec2 uv, float bend, float growth, vec3 green, float aa) {
  float stalk_x = meadow_stem_x(bend, uv.y) / 2.0;
  vec2 base = vec2(meadow_stem_x(bend, -0.35) / 2.0, -0.35);
  vec4 acc = layer_on(vec4(0.0), abs(uv.x - stalk_x) - 0.05, aa, green * 0.9);
  for (int j = 0; j < 3; j++) {
    float a = 1.5708 + float(j - 1) * 2.0944;
    vec2 centre = base + 0.3 * growth * vec2(cos(a), sin(a));
    acc = layer_on(acc, sd_disc(uv, centre, 0.3 * growth), aa, mix(green, vec3(0.55, 0.82, 0.45), 0.3 * float(j)));
  }
  return acc;
}

vec4 flower_shape(vec2 uv, float seed, float state, float sway, float aa) {
  float kind = floor(seed / FLOWER_KIND_STRIDE);
  float v = fract(seed * 0.0137);
  float growth = min(state, 1.0);
  const vec3 green = vec3(0.45, 0.72, 0.38);
  float bend = 0.8 * sway;
  if (kind == FLOWER_GRASS_TUFT) return meadow_grass_tuft(uv, v, sway, aa);
  if (kind == FLOWER_CLOVER) return meadow_clover(uv, bend, growth, green, aa);

  const float head_y = 0.55;
  float stem_x = meadow_stem_x(bend, uv.y);
  vec4 acc = vec4(0.0);
  acc = layer_on(acc, max(abs(uv.x - stem_x) - 0.05, max(uv.y - head_y, -1.0 - uv.y)), aa, green);
  vec2 leaf_centre = vec2(meadow_stem_x(bend, -0.45) + 0.18, -0.45);
  vec2 leaf = rot2(uv - leaf_centre, -0.6);
  acc = layer_on(acc, length(leaf / vec2(0.24, 0.09)) - 1.0, 3.0 * aa, green * 1.05);

  float r = 0.36 * (0.35 + 0.65 * growth);
  vec2 head = vec2(meadow_stem_x(bend, head_y), head_y);
  vec2 d = uv - head;
  float angle = atan(d.y, d.x);
  if (kind == FLOWER_DAISY) {  // daisy: eight white petals around a yellow centre
    acc = layer_on(acc, length(d) - r * (0.75 + 0.25 * abs(cos(4.0 * angle))), aa, vec3(1.0, 0.99, 0.97));
    acc = layer_on(acc, length(d) - 0.38 * r, aa, vec3(1.0, 0.82, 0.25));
  } else if (kind == FLOWER_TULIP) {  // tulip: an egg-shaped cup with a notched rim
    vec3 colour = v > 0.66 ? vec3(0.78, 0.58, 0.95) : (v > 0.33 ? vec3(0.95, 0.40, 0.40) : vec3(0.98, 0.55, 0.65));
    vec2 q = d / vec2(0.8 * r, r);
    float cup = max(length(q) - 1.0, q.y - 0.6 - 0.25 * abs(sin(4.7 * q.x)));
    acc = layer_on(acc, cup * r, aa, colour);
    float inside = 1.0 - smoothstep(-aa, aa, cup * r);
    float shine = 0.35 * (1.0 - smoothstep(0.0, 0.2, length(q - vec2(-0.35, 0.1))));
    acc.rgb = mix(acc.rgb, vec3(1.0), shine * inside);
  } else if (state >= FLOWER_SEED_BALL_STATE) {  // dandelion gone to seed
    float ray_k = round(angle / 0.3);
    float dist = length(d);
    float ray = (1.0 - smoothstep(0.015, 0.015 + aa, abs(dist * sin(angle - 0.3 * ray_k)))) * step(dist, 1.25 * r);
    float tips = 1.0 - smoothstep(0.04, 0.04 + aa, length(d - 1.25 * r * vec2(cos(0.3 * ray_k), sin(0.3 * ray_k))));
    float ball = max(ray, tips);
    acc.rgb = mix(acc.rgb, vec3(1.0), ball);
    acc.a = max(acc.a, 0.95 * ball);
    acc = layer_on(acc, dist - 0.15 * r, aa, vec3(0.85, 0.82, 0.7));
  } else {  // dandelion in bloom
    acc = layer_on(acc, length(d) - r * (0.85 + 0.15 * abs(sin(9.0 * angle))), aa, vec3(1.0, 0.85, 0.2));
    acc = layer_on(acc, length(d) - 0.45 * r, aa, vec3(1.0, 0.75, 0.15));
  }
  return acc;
}

vec4 butterfly_shape(vec2 uv, float seed, float flap, float aa) {
  float k = fract(seed * 0.29);
  vec3 colour = k <= 0.25 ? vec3(0.98, 0.62, 0.78)
              : (k <= 0.5 ? vec3(0.70, 0.62, 0.98) : (k <= 0.75 ? vec3(0.55, 0.82, 1.0) : vec3(1.0, 0.85, 0.35)));
  float open = 0.25 + 0.75 * abs(cos(flap));
  vec2 p = vec2(abs(uv.x) / max(open, 0.05), uv.y);  // both wings alike, narrowing as they beat
  const vec3 ink = vec3(0.22, 0.2, 0.26);
  float upper = sd_ellipse(p, vec2(0.48, 0.3), vec2(0.5, 0.55)) * 0.4;
  vec4 acc = vec4(0.0);
  acc = layer_on(acc, upper, aa, colour);
  acc = layer_on(acc, sd_ellipse(p, vec2(0.38, -0.38), vec2(0.36, 0.38)) * 0.3, aa, colour * 0.9);
  acc = layer_on(acc, max(sd_disc(p, vec2(0.55, 0.38), 0.14), upper), aa, vec3(1.0));
  acc = layer_on(acc, sd_ellipse(uv, vec2(0.0), vec2(0.08, 0.55)), 6.0 * aa, ink);
  acc = layer_on(acc, seg_dist(uv, vec2(0.0, 0.5), vec2(0.18, 0.85)) - 0.025, aa, ink);
  acc = layer_on(acc, seg_dist(uv, vec2(0.0, 0.5), vec2(-0.18, 0.85)) - 0.025, aa, ink);
  return acc;
}

// Faces +x unless direction < 0; a negative phase means grazing (head down, legs still).
vec4 lamb_shape(vec2 uv, float direction, float phase, float aa) {
  vec2 p = vec2(direction < 0.0 ? -uv.x : uv.x, uv.y);
  bool grazing = phase < 0.0;
  const vec3 dark = vec3(0.25, 0.22, 0.24);
  const vec3 wool = vec3(0.98, 0.97, 0.95);
  vec4 acc = vec4(0.0);
  for (int j = 0; j < 2; j++) {
    float swing = grazing ? 0.0 : 0.07 * sin(3.0 * phase + 3.14 * float(j));
    acc = layer_on(acc, sd_box(p, vec2(-0.35 + 0.55 * float(j) + swing, -0.62), vec2(0.07, 0.2), 0.04), aa, dark);
  }
  float fleece = 1e9;
  for (int j = 0; j < 7; j++) {
    float a = 0.9 * float(j);
    fleece = min(fleece, sd_disc(p, vec2(-0.1 + 0.42 * cos(a), -0.05 + 0.22 * sin(a)), 0.3));
  }
  acc = layer_on(acc, fleece, aa, wool);
  vec2 h = grazing ? vec2(0.68, -0.32) : vec2(0.62, 0.12);
  acc = layer_on(acc, sd_ellipse(p, h, vec2(0.24, 0.3)), 4.0 * aa, dark);
  acc = layer_on(acc, sd_ellipse(p, h + vec2(-0.18, 0.2), vec2(0.16, 0.08)), 6.0 * aa, dark * 1.3);
  acc = layer_on(acc, sd_disc(p, h + vec2(-0.02, 0.24), 0.15), aa, wool);
  acc = layer_on(acc, sd_disc(p, h + vec2(0.08, 0.04), 0.05), aa, vec3(1.0));
  float blush = 0.8 * (1.0 - smoothstep(0.0, 0.07, length(p - h - vec2(0.1, -0.12))));
  acc.rgb = mix(acc.rgb, vec3(1.0, 0.62, 0.68), blush);
  return acc;
}
