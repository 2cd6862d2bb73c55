#!/usr/bin/env python3
"""Writes the C++ header and the GLSL include of the shader contract.

Usage: generate_shader_contract.py TABLE_DIR CPP_HEADER GLSL_INCLUDE CMAKE_LIST
CMAKE_LIST sets NIVORA_SHAPE_NAMES, the shape names in id order: the build makes
one particle program per shape. Files are rewritten only when their text changes, so a configure run that
changes nothing rebuilds nothing.
"""
import os
import sys

sys.path.insert(0, sys.argv[1])
import shader_contract_table as table  # noqa: E402

HEADER_NOTE = "Generated from nivora-render/cmake/shader_contract_table.py; do not edit."


def fail(message):
    sys.exit(f"shader contract: {message}")


def check():
    ids = sorted(number for _, shapes in table.SHAPE_FAMILIES for _, number in shapes)
    if ids != list(range(len(ids))):
        fail(f"shape ids must be 0..{len(ids) - 1} each once, got {ids}")
    locations = sorted(location for _, location in table.VERTEX_ATTRIBUTES)
    if locations != list(range(len(locations))):
        fail(f"vertex attribute locations must be 0..{len(locations) - 1}, got {locations}")
    tile_locations = sorted(location for _, location in table.TILE_ATTRIBUTES)
    if tile_locations != list(range(len(tile_locations))):
        fail(f"tile attribute locations must be 0..{len(tile_locations) - 1}, got {tile_locations}")
    for effect, slots in table.FRAME_PARAMS:
        numbers = [slot for _, slot, _ in slots]
        if len(set(numbers)) != len(numbers) or any(s < 0 or s >= table.FRAME_PARAM_COUNT for s in numbers):
            fail(f"params of '{effect or 'every pass'}' must be distinct slots below FRAME_PARAM_COUNT")
    if table.FRAME_PARAM_COUNT % 4 != 0:
        fail("FRAME_PARAM_COUNT must fill whole vec4s")
    bindings = sorted(number for _, number in table.BINDINGS)
    if bindings != list(range(len(bindings))):
        fail(f"bindings must be 0..{len(bindings) - 1} each once, got {bindings}")
    if (any(spacing < 1 for _, spacing in table.SMOOTH_FIELD_SPACINGS) or table.AURORA_FIELD_ROWS < 1
            or table.AURORA_CURTAINS < 1):
        fail("smooth field spacings, the aurora's field rows and its curtains must be at least 1")
    rows = sorted(row for _, row in table.TIDE_GRID_ROWS)
    if rows != list(range(len(rows))):
        fail("tide grid rows must be 0..n-1")


def float_text(value, suffix):
    return f"{float(value)!r}{suffix}"


def cpp_header():
    out = [f"// {HEADER_NOTE}", "// The numbers the particle and pass shaders share with the C++ side.",
           "#pragma once", "", "#include <cstddef>", "#include <cstdint>", "", "namespace nivora {", "",
           "// Shape ids, by family; the numbers are the shader's.", "namespace shape {"]
    count = 0
    for family, shapes in table.SHAPE_FAMILIES:
        out.append(f"// {family}")
        for name, number in shapes:
            out.append(f"inline constexpr std::uint32_t {name} = {number};")
            count += 1
    out += [f"inline constexpr std::uint32_t COUNT = {count};", "}  // namespace shape", ""]
    out.append("// Occlusion depth of an instance: how many leading occluders may hide it.")
    for name, value, note in table.OCCLUSION_LAYERS:
        out.append(f"inline constexpr float {name} = {float_text(value, 'f')};  // {note}")
    out += ["", "// Group 0's bindings (also the Direct3D register numbers).", "namespace binding {"]
    out += [f"inline constexpr std::uint32_t {name} = {number};" for name, number in table.BINDINGS]
    out += ["}  // namespace binding", "",
            "// The passes' smooth fields: layer pixels per texel at full quality.", "namespace field_spacing {"]
    out += [f"inline constexpr std::uint32_t {name} = {spacing};" for name, spacing in table.SMOOTH_FIELD_SPACINGS]
    out += ["}  // namespace field_spacing",
            f"inline constexpr std::uint32_t AURORA_FIELD_ROWS = {table.AURORA_FIELD_ROWS};",
            f"inline constexpr std::uint32_t AURORA_CURTAINS = {table.AURORA_CURTAINS};"]
    out += ["", "// At most this many rects and occluders reach the shader.",
            f"inline constexpr std::size_t MAX_SHADER_RECTS = {table.MAX_SHADER_RECTS};", "",
            "// Locations of the particle program's per-instance inputs.", "namespace vertex_attribute {"]
    out += [f"inline constexpr std::uint32_t {name} = {location};" for name, location in table.VERTEX_ATTRIBUTES]
    out += [f"inline constexpr std::uint32_t COUNT = {len(table.VERTEX_ATTRIBUTES)};",
            "}  // namespace vertex_attribute", "",
            "// Where the full-screen passes draw nothing.", "namespace pass_reach {"]
    out += [f"inline constexpr float {name} = {float_text(value, 'f')};  // {note}"
            for name, value, note in table.PASS_REACH]
    out += ["}  // namespace pass_reach", "",
            "// Locations of the full-screen passes' per-instance inputs.", "namespace tile_attribute {"]
    out += [f"inline constexpr std::uint32_t {name} = {location};" for name, location in table.TILE_ATTRIBUTES]
    out += ["}  // namespace tile_attribute", "",
            "// FrameOutput::params: its length and the slots the full-screen passes read.",
            "namespace frame_param {", f"inline constexpr std::size_t COUNT = {table.FRAME_PARAM_COUNT};"]
    for effect, slots in table.FRAME_PARAMS:
        if effect:
            out.append(f"namespace {effect} {{")
        for name, slot, note in slots:
            comment = f"  // {note}" if note else ""
            out.append(f"inline constexpr std::size_t {name} = {slot};{comment}")
        if effect:
            out.append(f"}}  // namespace {effect}")
    out += ["}  // namespace frame_param", "", "// Rows of the tide's grid.", "namespace tide_grid {"]
    out += [f"inline constexpr std::uint32_t {name} = {row};" for name, row in table.TIDE_GRID_ROWS]
    out += [f"inline constexpr std::uint32_t ROWS = {len(table.TIDE_GRID_ROWS)};", "}  // namespace tide_grid", "",
            "// The flower shape's seed encoding.", "namespace flower {"]
    out += [f"inline constexpr std::uint32_t {name} = {kind};" for name, kind in table.FLOWER_KINDS]
    out += [f"inline constexpr float KIND_STRIDE = {float_text(table.FLOWER_KIND_STRIDE, 'f')};",
            f"inline constexpr float SEED_BALL_STATE = {float_text(table.FLOWER_SEED_BALL_STATE, 'f')};",
            "}  // namespace flower", "", "}  // namespace nivora", ""]
    return "\n".join(out)


def glsl_include():
    out = [f"// {HEADER_NOTE}", "// Shape ids, by family."]
    for family, shapes in table.SHAPE_FAMILIES:
        out.append(f"// {family}")
        out += [f"const uint SHAPE_ID_{name} = {number}u;" for name, number in shapes]
    out.append("// Occlusion layers and array lengths.")
    out += [f"const float {name} = {float_text(value, '')};" for name, value, _ in table.OCCLUSION_LAYERS]
    out.append(f"const uint MAX_SHADER_RECTS = {table.MAX_SHADER_RECTS}u;")
    out.append("// Group 0's bindings (macros: layout qualifiers take them in every GLSL version).")
    out += [f"#define BINDING_{name} {number}" for name, number in table.BINDINGS]
    out.append("// The passes' terms textures.")
    out += [f"const float {name}_FIELD_SPACING = {float(spacing)!r};" for name, spacing in table.SMOOTH_FIELD_SPACINGS]
    out.append(f"const float AURORA_FIELD_ROWS = {float(table.AURORA_FIELD_ROWS)!r};")
    out.append(f"const int AURORA_CURTAINS = {table.AURORA_CURTAINS};")
    out.append("// Particle inputs (macros: layout qualifiers take them in every GLSL version).")
    out += [f"#define ATTRIBUTE_{name} {location}" for name, location in table.VERTEX_ATTRIBUTES]
    out.append("// Where the full-screen passes draw nothing.")
    out += [f"const float {name} = {float_text(value, '')};" for name, value, _ in table.PASS_REACH]
    out.append("// Full-screen pass inputs, one instance per rectangle of tiles.")
    out += [f"#define TILE_ATTRIBUTE_{name} {location}" for name, location in table.TILE_ATTRIBUTES]
    out.append("// FrameOutput::params, as vec4s; read a slot with frame_param(slot).")
    out.append(f"const uint FRAME_PARAM_VEC4S = {table.FRAME_PARAM_COUNT // 4}u;")
    for effect, slots in table.FRAME_PARAMS:
        prefix = f"PARAM_{effect.upper()}_" if effect else "PARAM_"
        out += [f"const uint {prefix}{name} = {slot}u;" for name, slot, _ in slots]
    out.append("// Rows of the tide's grid.")
    out += [f"const float TIDE_{name} = {float(row)!r};" for name, row in table.TIDE_GRID_ROWS]
    out.append(f"const float TIDE_GRID_ROWS = {float(len(table.TIDE_GRID_ROWS))!r};")
    out.append("// The flower shape's seed encoding.")
    out += [f"const float FLOWER_{name} = {float(kind)!r};" for name, kind in table.FLOWER_KINDS]
    out.append(f"const float FLOWER_KIND_STRIDE = {float_text(table.FLOWER_KIND_STRIDE, '')};")
    out.append(f"const float FLOWER_SEED_BALL_STATE = {float_text(table.FLOWER_SEED_BALL_STATE, '')};")
    return "\n".join(out) + "\n"


def cmake_list():
    by_id = sorted((number, name) for _, shapes in table.SHAPE_FAMILIES for name, number in shapes)
    names = ";".join(name.lower() for _, name in by_id)
    return (f"# {HEADER_NOTE}\n"
            f'set(NIVORA_SHAPE_NAMES "{names}" CACHE INTERNAL "shape names in id order")\n')


def write_if_changed(path, text):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    try:
        with open(path, encoding="utf-8") as existing:
            if existing.read() == text:
                return
    except FileNotFoundError:
        pass
    with open(path, "w", encoding="utf-8") as out:
        out.write(text)


def main():
    if len(sys.argv) != 5:
        fail(__doc__)
    check()
    write_if_changed(sys.argv[2], cpp_header())
    write_if_changed(sys.argv[3], glsl_include())
    write_if_changed(sys.argv[4], cmake_list())


if __name__ == "__main__":
    main()
