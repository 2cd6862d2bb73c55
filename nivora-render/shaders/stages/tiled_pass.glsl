// The stage every tiled full-screen pass shares: one instanced quad per planned
// tile rectangle, carrying the mask of the occluders that can reach it. The
// fragment side gets the mask and writes out_color.
#ifdef NIVORA_VERTEX
layout(location = TILE_ATTRIBUTE_RECT) in vec4 i_tile;
layout(location = TILE_ATTRIBUTE_OCCLUDERS) in uint i_occluders;
layout(location = 0) flat out uint v_occluders;
void main() {
  gl_Position = vs_tile(gl_VertexIndex, i_tile);
  v_occluders = i_occluders;
}
#else
layout(location = 0) flat in uint v_occluders;
layout(location = 0) out vec4 out_color;
#endif
