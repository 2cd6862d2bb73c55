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
};

const std::array PROBES{
    Probe{"constant", "void main() { out_color = vec4(0.1, 0.2, 0.3, 0.5); }"},
    Probe{"discard_all", "void main() { if (gl_FragCoord.x >= 0.0) discard; out_color = vec4(1.0); }"},
    Probe{"transparent", "void main() { out_color = vec4(0.0); }"},
    Probe{"grid_filtered",
          "void main() { out_color = texture(SPIRV_Cross_Combinedgrid_texgrid_samp, gl_FragCoord.xy / g.size) * 0.5; }"},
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

struct Probes {
  bench::HeadlessGpu* gpu = nullptr;
  std::vector<std::string> texts;  // kept alive for the modules
  std::map<std::string, std::shared_ptr<gpu::RenderPipeline>> pipelines;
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
      const gpu::ShaderSource source{gpu::ShaderLanguage::glsl330, VERTEX, p->texts.back()};
      auto pipeline = create_program_pipeline(device, *g.renderer, ShaderProgram::frost, std::span(&source, 1));
      if (!pipeline.ok()) {
        std::fprintf(stderr, "%s: %s\n", probe.name, pipeline.error().c_str());
        return p;
      }
      p->pipelines[probe.name] = pipeline.value();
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

void draw(Probes& p, const std::shared_ptr<gpu::RenderPipeline>& pipeline, const std::vector<Viewport>& rects) {
  gpu::Device& device = *p.gpu->context.device;
  auto encoder = device.create_command_encoder("probe");
  auto pass = encoder->begin_render_pass({"probe", p.target, gpu::Color{}});
  pass->set_bind_group(0, p.gpu->renderer->bind_group);
  if (pipeline) {
    pass->set_pipeline(pipeline);
    for (const Viewport& v : rects) {
      pass->set_viewport(v.x, v.y, v.w, v.h, 0.0f, 1.0f);
      pass->draw(3, 1, 0, 0);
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
                const std::vector<Viewport>& rects) {
  Probes& p = probes();
  if (p.gpu == nullptr) {
    state.SkipWithError("headless OpenGL could not start");
    return;
  }
  draw(p, pipeline, rects);
  gl::wait_idle();
  double total = 0.0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    draw(p, pipeline, rects);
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

void BM_FullScreen(benchmark::State& state, const std::string& name) {
  time_draws(state, name, probes().pipelines[name], FULL_FRAME);
}

void BM_ConstantOverCoveredRows(benchmark::State& state, double share) {
  const auto rects = covered_rows(share);
  time_draws(state, "covered", probes().pipelines["constant"], rects);
  state.counters["draws"] = static_cast<double>(rects.size());
}

BENCHMARK(BM_Clear)->UseManualTime()->Unit(benchmark::kMillisecond);
const bool registered = [] {
  for (const Probe& probe : PROBES) {
    benchmark::RegisterBenchmark((std::string("BM_FullScreen/") + probe.name).c_str(), BM_FullScreen,
                                 std::string(probe.name))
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
