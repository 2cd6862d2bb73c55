"""The numbers the C++ side and the shaders must agree on, written once.

generate_shader_contract.py turns this table into nivora/core/shader_contract.h
and shader_contract.glsl. Changing a number here changes both sides; what the
effects put in a frame and what the shaders read from it cannot drift apart.
"""

# Shape ids by family: the Instance::shape values the particle program draws.
# The numbers are part of the frame format; add new shapes at the end.
SHAPE_FAMILIES = [
    ("drawn by any effect; also what an unknown id falls back to", [("DROPLET", 2)]),
    ("winter: frost and aurora", [
        ("SHARD", 1), ("CRUST", 3), ("ICICLE", 4), ("FLAKE", 5), ("PLOW", 6),
        ("SNOW_SEGMENT", 7), ("PENGUIN", 18),
    ]),
    ("meadow: dandelions", [("SEED", 0), ("BUTTERFLY", 19), ("FLOWER", 20), ("LAMB", 21)]),
    ("beach: tide", [("SHELL", 8), ("STARFISH", 9), ("PEBBLE", 10), ("CRAB", 11), ("BOAT", 12), ("FISH", 13)]),
    ("woodland: mist", [("WEB", 14), ("MUSHROOM", 15), ("HEDGEHOG", 16), ("SPIDER", 17)]),
]

# Occlusion depth of an instance: how many leading occluders may hide it.
OCCLUSION_LAYERS = [
    ("LAYER_DOCK", 0.0, "nothing hides it"),
    ("LAYER_FREE", 1000000.0, "every occluder hides it"),
]

# Group 0's bindings: the shaders' binding numbers and the Direct3D registers.
BINDINGS = [("UNIFORMS", 0), ("GRID_TEXTURE", 1), ("SAMPLER", 2), ("TERMS_TEXTURE", 3)]

# The terms texture a full-screen pass reads, drawn by its terms program ahead of it.
# Tide, mist and the aurora draw smooth fields into it every frame, at full quality
# at the coarsest spacing whose difference from a field drawn at every pixel does
# not show. Tide and mist: one texel per this many layer pixels along each axis.
SMOOTH_FIELD_SPACINGS = [("TIDE", 2), ("MIST", 4)]
# The aurora's curtains are laid out in shares of the layer height: one texel per
# this share of the height each way (4 pixels on a 1080-pixel layer), at most one
# per pixel.
AURORA_FIELD_ROWS = 270
# The aurora's curtains, summed in its field.
AURORA_CURTAINS = 3

# At most this many rects and occluders reach the shader.
MAX_SHADER_RECTS = 32

# The particle program's per-instance inputs: attribute name -> location.
# (The byte layout is the Instance struct's; see particle_instance_layout.)
VERTEX_ATTRIBUTES = [
    ("POS", 0), ("SIZE", 1), ("ROT", 2), ("COLOR", 3),
    ("SHAPE", 4), ("SEED", 5), ("AUX", 6), ("LAYER", 7),
]

# Where the full-screen passes draw nothing, which the renderer also reads to leave
# those parts of the layer out: name -> value, note.
PASS_REACH = [
    ("FROST_MIN_ICE", 0.03, "below this ice amount no noise makes frost"),
    ("MIST_THINNEST_FOG", 0.01, "thinner fog is not drawn"),
    ("AURORA_SKY_SHARE", 0.7, "curtains and stars stay above this share of the layer height"),
    ("AURORA_CURTAIN_SHARE", 0.55, "the curtains stay above this share of the layer height"),
    ("AURORA_GLOW_REACH", 144.0, "a window's glow reaches this far (scale pixels) from its box"),
    ("AURORA_GLOW_DROP", 30.0, "and this far (scale pixels) below its top corners' rounding"),
    ("TIDE_SURFACE_REACH", 4.0, "the foam line reaches this far (scale pixels) above the water"),
]

# The full-screen passes' per-instance inputs: one instance per rectangle of tiles
# the pass may draw on (see pass_tiles.h), attribute name -> location.
TILE_ATTRIBUTES = [("RECT", 0), ("OCCLUDERS", 1), ("RECTS", 2)]

# FrameOutput::params: this many floats, sent to the shaders as vec4s.
FRAME_PARAM_COUNT = 8
# The slots a full-screen pass reads, per effect. Slot 0 is every pass's intensity.
FRAME_PARAMS = [
    ("", [
        ("INTENSITY", 0, "every pass's intensity"),
        ("SMOOTH_SCALE", 7, "the renderer's: share of the layer's resolution smooth fields are drawn at"),
    ]),
    ("frost", [("CELL", 1, "pixels per grid cell; square cells laid from the top-left corner")]),
    ("mist", [("CELL", 1, "pixels per grid cell; square cells laid from the top-left corner")]),
    ("tide", [
        ("BAND", 1, "height in pixels of the band water and sand stay in"),
        ("SPACING", 2, "pixels between grid columns"),
    ]),
    ("aurora", [
        ("CURSOR_X", 2, "cursor position in layer pixels"),
        ("CURSOR_Y", 3, ""),
        ("CURSOR_SPEED", 4, "cursor speed as a share of the fastest that counts, 0..1"),
        ("CURSOR_PRESENT", 5, "1 while the cursor is over the layer, else 0"),
    ]),
]

# The tide's grid: one column per spacing, one row per quantity (a share of the band).
TIDE_GRID_ROWS = [("WATER_ROW", 0), ("SAND_ROW", 1)]

# The flower shape's seed: kind * FLOWER_KIND_STRIDE + a variation below the stride.
FLOWER_KINDS = [("DAISY", 0), ("TULIP", 1), ("CLOVER", 2), ("DANDELION", 3), ("GRASS_TUFT", 4)]
FLOWER_KIND_STRIDE = 100.0
# The flower instance's aux is its growth 0..1, or at least this for a dandelion's seed ball.
FLOWER_SEED_BALL_STATE = 2.0
