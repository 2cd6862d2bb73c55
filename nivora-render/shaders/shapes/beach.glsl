// Beach shapes: shell (8), starfish (9), pebble (10), crab (11), paper boat (12), fish (13).
// Not drawn yet: every id falls through to the droplet.
bool beach_shape(uint shape, ShapeInput s, out vec4 shaped) {
  shaped = vec4(0.0);
  return false;
}
