// Woodland shapes: spider web (14), mushroom (15), hedgehog (16), spider (17).
// Not drawn yet: every id falls through to the droplet.
bool woodland_shape(uint shape, ShapeInput s, out vec4 shaped) {
  shaped = vec4(0.0);
  return false;
}
