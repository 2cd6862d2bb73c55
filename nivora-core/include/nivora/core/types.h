// Small value types shared by the effect framework, the effects and the renderer.
#pragma once

namespace nivora {

struct Vec2 {
  float x = 0.0f;
  float y = 0.0f;
};

// Axis-aligned rectangle in layer pixels: top-left corner and size.
struct Rect {
  float x = 0.0f;
  float y = 0.0f;
  float w = 0.0f;
  float h = 0.0f;
};

// Straight (not premultiplied) colour; some shapes use the components as data.
struct Rgba {
  float r = 0.0f;
  float g = 0.0f;
  float b = 0.0f;
  float a = 0.0f;
};

}  // namespace nivora
