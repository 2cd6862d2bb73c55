// What one full-screen pass costs on the headless OpenGL backend (llvmpipe here)
// at 1920 × 1080, taken apart: each row draws one full-screen triangle with a
// small fragment program that does one kind of work, as a ratio to the plain
// clear every frame begins with. The last rows draw the constant colour over a
// share of the frame only (the tiles a field covers), as one draw per rectangle.
#include <benchmark/benchmark.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "headless_gpu.h"
#include "nivora/render/gl_backend.h"
#include "nivora/render/renderer.h"

namespace nivora::render {
namespace {

constexpr std::uint32_t WIDTH = 1920;
constexpr std::uint32_t HEIGHT = 1080;

// v_pick is 0 for every pixel, as a particle's per-instance values are the same
// for all its pixels; it is not a constant the compiler could fold into the
// fragment program.
constexpr const char* VERTEX = R"(#version 330
flat out uint v_pick;
void main() {
  vec2 u = vec2(float((gl_VertexID << 1) & 2), float(gl_VertexID & 2));
  gl_Position = vec4(u * 2.0 - 1.0, 0.0, 1.0);
  v_pick = uint(gl_VertexID) / 16u;
}
)";

// The uniforms and textures every program of the renderer sees.
constexpr const char* FRAGMENT_HEAD = R"(#version 330
layout(std140) uniform Globals {
  vec2 size; float time; float scale; float intensity; uint rect_count; uint occluder_count;
  float occluder_radius; vec4 params[2]; vec4 rects[32]; vec4 occluders[32];
} g;
uniform sampler2D SPIRV_Cross_Combinedgrid_texgrid_samp;
uniform sampler2D SPIRV_Cross_Combinedterms_texgrid_samp;
flat in uint v_pick;
layout(location = 0) out vec4 out_color;
float hash21(vec2 p) {
  vec3 p3 = fract(vec3(p.x, p.y, p.x) * 0.1031);
  p3 += dot(p3, p3.yzx + 33.33);
  return fract((p3.x + p3.y) * p3.z);
}
float vnoise(vec2 p) {
  vec2 i = floor(p); vec2 f = fract(p); vec2 u = f * f * (3.0 - 2.0 * f);
  return mix(mix(hash21(i), hash21(i + vec2(1.0, 0.0)), u.x), mix(hash21(i + vec2(0.0, 1.0)), hash21(i + vec2(1.0)), u.x), u.y);
}
float heavy(vec2 p) {
  float sum = 0.0;
  for (int k = 0; k < 6; k++) sum += vnoise(p / (3.0 + float(k)));
  return sum / 6.0;
}
// Half the pixels: whole 32-row bands, or every other pixel.
bool in_band_half() { return (int(gl_FragCoord.y) & 32) == 0; }
bool in_checker_half() { return ((int(gl_FragCoord.x) + int(gl_FragCoord.y)) & 1) == 0; }
)";

struct Probe {
  const char* name;
  const char* body;  // the fragment program's main()
  std::string vertex = VERTEX;
  std::uint32_t vertices = 3;
  // Bound as the terms texture instead of the renderer's: a field of one texel per
  // FIELD_SPACING pixels in this format.
  std::optional<gpu::TextureFormat> field = std::nullopt;
};

constexpr std::uint32_t FIELD_SPACING = 4;
constexpr const char* FIELD_FILTERED =
    "void main() { out_color = texture(SPIRV_Cross_Combinedterms_texgrid_samp, gl_FragCoord.xy / "
    "(4.0 * vec2(textureSize(SPIRV_Cross_Combinedterms_texgrid_samp, 0)))) * 0.5; }";

// A smooth value the rasteriser interpolates instead of a texture read: the frame
// as one triangle strip of square cells `cell` pixels wide, row after row (two
// repeated vertices join the rows), the value computed at each vertex.
std::string smooth_grid_vertex(std::uint32_t cell) {
  return "#version 330\nconst int CELL = " + std::to_string(cell) + ";\nconst int WIDTH = " + std::to_string(WIDTH) +
         ";\nconst int HEIGHT = " + std::to_string(HEIGHT) + ";\n" + R"(const int COLUMNS = (WIDTH + CELL - 1) / CELL;
out vec4 v_field;
void main() {
  int per_row = 2 * COLUMNS + 4;
  int v = gl_VertexID % per_row;
  int j = clamp(v - 1, 0, 2 * COLUMNS + 1);
  vec2 px = vec2(float(min((j / 2) * CELL, WIDTH)), float(min((gl_VertexID / per_row + (j & 1)) * CELL, HEIGHT)));
  v_field = vec4(sin(px.x / 90.0) * cos(px.y / 70.0)) * 0.5 + 0.5;
  gl_Position = vec4(px.x / float(WIDTH) * 2.0 - 1.0, 1.0 - px.y / float(HEIGHT) * 2.0, 0.0, 1.0);
}
)";
}
std::uint32_t smooth_grid_vertices(std::uint32_t cell) {
  return ((WIDTH + cell - 1) / cell * 2 + 4) * ((HEIGHT + cell - 1) / cell);
}
constexpr const char* SMOOTH_VARYING = "in vec4 v_field;\nvoid main() { out_color = v_field * 0.5; }";

const std::array PROBES{
    Probe{"constant", "void main() { out_color = vec4(0.1, 0.2, 0.3, 0.5); }"},
    Probe{"discard_all", "void main() { if (gl_FragCoord.x >= 0.0) discard; out_color = vec4(1.0); }"},
    Probe{"transparent", "void main() { out_color = vec4(0.0); }"},
    Probe{"grid_filtered",
          "void main() { out_color = texture(SPIRV_Cross_Combinedgrid_texgrid_samp, gl_FragCoord.xy / g.size) * 0.5; }"},
    Probe{"terms_filtered",
          "void main() { out_color = texture(SPIRV_Cross_Combinedterms_texgrid_samp, gl_FragCoord.xy / g.size) * 0.5; }"},
    Probe{"field_rgba16_filtered", FIELD_FILTERED, VERTEX, 3, gpu::TextureFormat::rgba16_unorm},
    Probe{"field_rgba8_filtered", FIELD_FILTERED, VERTEX, 3, gpu::TextureFormat::rgba8_unorm},
    Probe{"smooth_varying_4", SMOOTH_VARYING, smooth_grid_vertex(4), smooth_grid_vertices(4)},
    Probe{"smooth_varying_8", SMOOTH_VARYING, smooth_grid_vertex(8), smooth_grid_vertices(8)},
    Probe{"smooth_varying_16", SMOOTH_VARYING, smooth_grid_vertex(16), smooth_grid_vertices(16)},
    Probe{"smooth_varying_32", SMOOTH_VARYING, smooth_grid_vertex(32), smooth_grid_vertices(32)},
    Probe{"terms_fetch",
          "void main() { out_color = texelFetch(SPIRV_Cross_Combinedterms_texgrid_samp, ivec2(gl_FragCoord.xy) & 63, 0) * 0.5; }"},
    Probe{"hash", "void main() { out_color = vec4(hash21(gl_FragCoord.xy)) * 0.5; }"},
    Probe{"value_noise", "void main() { out_color = vec4(vnoise(gl_FragCoord.xy / 9.0)) * 0.5; }"},
    Probe{"exp_sin", "void main() { out_color = vec4(exp(-gl_FragCoord.y / 300.0) * sin(gl_FragCoord.x / 20.0)) * 0.5; }"},
    // Expensive noise everywhere, then on half the pixels after a discard or an
    // early transparent return: whether a block of pixels is spared its work only
    // when all of them discard.
    Probe{"heavy_noise", "void main() { out_color = vec4(heavy(gl_FragCoord.xy)) * 0.5; }"},
    Probe{"heavy_noise_half_bands_discarded",
          "void main() { if (in_band_half()) discard; out_color = vec4(heavy(gl_FragCoord.xy)) * 0.5; }"},
    Probe{"heavy_noise_half_bands_returned",
          "void main() { if (in_band_half()) { out_color = vec4(0.0); return; } out_color = vec4(heavy(gl_FragCoord.xy)) * 0.5; }"},
    Probe{"heavy_noise_checker_discarded",
          "void main() { if (in_checker_half()) discard; out_color = vec4(heavy(gl_FragCoord.xy)) * 0.5; }"},
    Probe{"heavy_noise_checker_returned",
          "void main() { if (in_checker_half()) { out_color = vec4(0.0); return; } out_color = vec4(heavy(gl_FragCoord.xy)) * 0.5; }"},
    // The expensive noise in one of four arms, chosen by a value every pixel of the
    // draw shares: whether the pixels pay for the arms they do not take (a shader
    // holding every particle shape chose its shape so).
    Probe{"heavy_noise_one_of_four_arms_by_flat_input",
          R"(void main() {
  vec2 p = gl_FragCoord.xy;
  float v;
  switch (v_pick) {
    case 0u: v = heavy(p); break;
    case 1u: v = heavy(p * 1.3); break;
    case 2u: v = heavy(p * 1.7); break;
    default: v = heavy(p * 2.1); break;
  }
  out_color = vec4(v) * 0.5;
})"},
    Probe{"heavy_noise_one_of_four_arms_by_uniform",
          R"(void main() {
  vec2 p = gl_FragCoord.xy;
  float v;
  switch (g.occluder_count & 3u) {
    case 0u: v = heavy(p); break;
    case 1u: v = heavy(p * 1.3); break;
    case 2u: v = heavy(p * 1.7); break;
    default: v = heavy(p * 2.1); break;
  }
  out_color = vec4(v) * 0.5;
})"},
    // A uniform-indexed loop over the 32 occluder slots with a box test, as the
    // occlusion walk does; the slots hold no rectangle, so only the loop runs.
    Probe{"uniform_loop_32",
          R"(void main() {
  float v = 0.0;
  for (uint k = 0u; k < 32u; k++) {
    vec4 r = g.occluders[k];
    if (gl_FragCoord.x < r.x || gl_FragCoord.y < r.y) continue;
    v += r.z * 0.001;
  }
  out_color = vec4(v * 0.5);
})"},
};

// The share of the frame the covered-tiles rows draw over, in 64-pixel tiles.
constexpr std::uint32_t TILE = 64;
constexpr std::array COVERED_SHARES{0.36, 0.10};

// The renderer's bindings with a field texture in `format` as the terms texture.
gpu::Created<gpu::BindGroup> field_bind_group(gpu::Device& device, const LayerRenderer& r, gpu::TextureFormat format) {
  auto texture = device.create_texture({.label = "field", .width = WIDTH / FIELD_SPACING,
                                        .height = HEIGHT / FIELD_SPACING, .format = format,
                                        .usage = gpu::usage::TEXTURE_BINDING | gpu::usage::RENDER_ATTACHMENT});
  if (!texture.ok()) return Error{texture.error()};
  auto field = device.create_view(texture.value());
  auto grid = device.create_view(r.grid_texture);
  if (!field.ok() || !grid.ok()) return Error{"field view not created"};
  return device.create_bind_group({"field", r.bind_group_layout, r.uniform_buffer, grid.value(), r.sampler, field.value()});
}

struct Probes {
  bench::HeadlessGpu* gpu = nullptr;
  std::vector<std::string> texts;  // kept alive for the modules
  std::map<std::string, std::shared_ptr<gpu::RenderPipeline>> pipelines;
  std::map<std::string, std::shared_ptr<gpu::BindGroup>> bind_groups;  // the renderer's where none
  std::shared_ptr<gpu::TextureView> target;
};

Probes& probes() {
  static Probes* shared = [] {
    auto* p = new Probes;
    bench::HeadlessGpu& g = bench::headless_gpu<WIDTH, HEIGHT>();
    if (!g.renderer) return p;
    gpu::Device& device = *g.context.device;
    auto target = device.create_texture({.label = "target", .width = WIDTH, .height = HEIGHT,
                                         .format = gpu::TextureFormat::rgba8_unorm,
                                         .usage = gpu::usage::RENDER_ATTACHMENT});
    if (!target.ok()) return p;
    p->target = device.create_view(target.value()).value();
    p->texts.reserve(PROBES.size());
    for (const Probe& probe : PROBES) {
      p->texts.push_back(std::string(FRAGMENT_HEAD) + probe.body);
      const gpu::ShaderSource source{gpu::ShaderLanguage::glsl330, probe.vertex, p->texts.back()};
      auto pipeline = create_program_pipeline(device, *g.renderer, ShaderProgram::frost, std::span(&source, 1));
      if (!pipeline.ok()) {
        std::fprintf(stderr, "%s: %s\n", probe.name, pipeline.error().c_str());
        return p;
      }
      p->pipelines[probe.name] = pipeline.value();
      if (probe.field) {
        auto group = field_bind_group(device, *g.renderer, *probe.field);
        if (!group.ok()) {
          std::fprintf(stderr, "%s: %s\n", probe.name, group.error().c_str());
          return p;
        }
        p->bind_groups[probe.name] = group.value();
      }
    }
    p->gpu = &g;
    return p;
  }();
  return *shared;
}

struct Viewport {
  float x, y, w, h;
};

// Rectangles of whole tile rows covering about `share` of the frame from the top.
std::vector<Viewport> covered_rows(double share) {
  const auto rows = static_cast<std::uint32_t>(share * HEIGHT / TILE + 0.5);
  std::vector<Viewport> rects;
  for (std::uint32_t row = 0; row < rows; ++row) {
    rects.push_back({0.0f, static_cast<float>(row * TILE), static_cast<float>(WIDTH), static_cast<float>(TILE)});
  }
  return rects;
}

void draw(Probes& p, const std::shared_ptr<gpu::RenderPipeline>& pipeline, const std::vector<Viewport>& rects,
          std::uint32_t vertices, const std::shared_ptr<gpu::BindGroup>& bind_group) {
  gpu::Device& device = *p.gpu->context.device;
  auto encoder = device.create_command_encoder("probe");
  auto pass = encoder->begin_render_pass({"probe", p.target, gpu::Color{}});
  pass->set_bind_group(0, bind_group ? bind_group : p.gpu->renderer->bind_group);
  if (pipeline) {
    pass->set_pipeline(pipeline);
    for (const Viewport& v : rects) {
      pass->set_viewport(v.x, v.y, v.w, v.h, 0.0f, 1.0f);
      pass->draw(vertices, 1, 0, 0);
    }
  }
  pass->end();
  pass.reset();
  p.gpu->context.queue->submit(encoder->finish());
}

std::map<std::string, double>& means() {
  static std::map<std::string, double> m;
  return m;
}

void time_draws(benchmark::State& state, const std::string& key, const std::shared_ptr<gpu::RenderPipeline>& pipeline,
                const std::vector<Viewport>& rects, std::uint32_t vertices = 3,
                const std::shared_ptr<gpu::BindGroup>& bind_group = nullptr) {
  Probes& p = probes();
  if (p.gpu == nullptr) {
    state.SkipWithError("headless OpenGL could not start");
    return;
  }
  draw(p, pipeline, rects, vertices, bind_group);
  gl::wait_idle();
  double total = 0.0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    draw(p, pipeline, rects, vertices, bind_group);
    gl::wait_idle();
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    state.SetIterationTime(elapsed.count());
    total += elapsed.count();
  }
  means()[key] = total / static_cast<double>(state.iterations());
  if (means().contains("clear")) state.counters["x_clear"] = means()[key] / means()["clear"];
}

const std::vector<Viewport> FULL_FRAME{{0.0f, 0.0f, static_cast<float>(WIDTH), static_cast<float>(HEIGHT)}};

void BM_Clear(benchmark::State& state) { time_draws(state, "clear", nullptr, {}); }

void BM_FullScreen(benchmark::State& state, const Probe& probe) {
  time_draws(state, probe.name, probes().pipelines[probe.name], FULL_FRAME, probe.vertices,
             probes().bind_groups[probe.name]);
}

void BM_ConstantOverCoveredRows(benchmark::State& state, double share) {
  const auto rects = covered_rows(share);
  time_draws(state, "covered", probes().pipelines["constant"], rects);
  state.counters["draws"] = static_cast<double>(rects.size());
}

BENCHMARK(BM_Clear)->UseManualTime()->Unit(benchmark::kMillisecond);
const bool registered = [] {
  for (const Probe& probe : PROBES) {
    benchmark::RegisterBenchmark((std::string("BM_FullScreen/") + probe.name).c_str(), BM_FullScreen, probe)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
  }
  for (double share : COVERED_SHARES) {
    benchmark::RegisterBenchmark(("BM_ConstantOverCoveredRows/" + std::to_string(static_cast<int>(share * 100))).c_str(),
                                 BM_ConstantOverCoveredRows, share)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
  }
  return true;
}();

}  // namespace
}  // namespace nivora::render
