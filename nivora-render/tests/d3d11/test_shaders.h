// Small HLSL programs for the Direct3D 11 backend tests, written in the subset
// every D3DCompile we meet accepts (wine's has no ternary operator, no "1u"
// literals, no calls to user functions, no packoffset), so the backend's draws
// can be checked pixel by pixel without the translated programs.
#pragma once

#include <string_view>

namespace nivora::render::d3d11::test {

// Instanced quads laid out like the particle program's input: TEXCOORD0 is the
// centre in frame pixels, TEXCOORD1 the half size, TEXCOORD3 the premultiplied
// colour, TEXCOORD4 the shape (1: colour times the grid sample). b0.xy is the
// frame size.
inline constexpr std::string_view QUAD_VERTEX = R"(
cbuffer Frame : register(b0) { float4 g_frame; };
struct VsIn {
  float2 pos : TEXCOORD0;
  float size : TEXCOORD1;
  float4 color : TEXCOORD3;
  uint shape : TEXCOORD4;
  uint vid : SV_VertexID;
};
struct VsOut {
  nointerpolation float4 color : TEXCOORD0;
  float2 uv : TEXCOORD1;
  nointerpolation uint shape : TEXCOORD2;
  float4 position : SV_Position;
};
VsOut main(VsIn i) {
  VsOut o;
  float2 corner = float2(float(i.vid & 1), float((i.vid / 2) & 1)) * 2.0 - 1.0;
  float2 p = i.pos + corner * i.size;
  o.position = float4(p.x / g_frame.x * 2.0 - 1.0, 1.0 - p.y / g_frame.y * 2.0, 0.0, 1.0);
  o.color = i.color;
  o.uv = p / g_frame.xy;
  o.shape = i.shape;
  return o;
}
)";

inline constexpr std::string_view QUAD_PIXEL = R"(
Texture2D<float4> grid_tex : register(t1);
SamplerState grid_samp : register(s2);
struct PsIn {
  nointerpolation float4 color : TEXCOORD0;
  float2 uv : TEXCOORD1;
  nointerpolation uint shape : TEXCOORD2;
  float4 position : SV_Position;
};
float4 main(PsIn i) : SV_Target0 {
  float g = grid_tex.Sample(grid_samp, i.uv).r;
  return i.color * lerp(1.0, g, min(float(i.shape), 1.0));
}
)";

// One triangle over the viewport, as the full-screen passes draw it.
inline constexpr std::string_view FULL_VERTEX = R"(
float4 main(uint vid : SV_VertexID) : SV_Position {
  float2 u = float2(float((vid * 2) & 2), float(vid & 2));
  return float4(u * 2.0 - 1.0, 0.0, 1.0);
}
)";

// b0.xy: frame size; b0.z: 1 shows the grid sample as grey (premultiplied),
// 0 shows b1, the colour.
inline constexpr std::string_view FULL_PIXEL = R"(
cbuffer Frame : register(b0) { float4 g_frame; float4 g_color; };
Texture2D<float4> grid_tex : register(t1);
SamplerState grid_samp : register(s2);
float4 main(float4 position : SV_Position) : SV_Target0 {
  float g = grid_tex.Sample(grid_samp, position.xy / g_frame.xy).r;
  return lerp(g_color, g.xxxx, g_frame.z);
}
)";

// Reads the terms texture (t3) at the pixel: red shows the red channel's
// distance above 0.25 magnified 512 times (a step of an eight-bit texture would
// show as 128 or more), green the green channel as it is.
inline constexpr std::string_view TERMS_PIXEL = R"(
Texture2D<float4> terms_tex : register(t3);
float4 main(float4 position : SV_Position) : SV_Target0 {
  float4 t = terms_tex.Load(int3(int(position.x), int(position.y), 0));
  return float4(saturate((t.r - 0.25) * 512.0), t.g, 0.0, 1.0);
}
)";

}  // namespace nivora::render::d3d11::test
