// Meadow shapes: dandelion seed (0), butterfly (19), flower (20), lamb (21).
// Not drawn yet: every id falls through to the droplet.
bool meadow_shape(uint shape, ShapeInput s, out vec4 shaped) {
  shaped = vec4(0.0);
  return false;
}
