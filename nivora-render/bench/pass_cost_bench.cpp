// GPU time of every full-screen pass and of the particles at 1920 × 1080 on the
// headless OpenGL backend (llvmpipe here), each as a ratio to a plain clear, for
// the earlier shaders and pass set-up and for today's, in one run:
//   x_clear           the frame's time over the clear's
//   times_cheaper     the earlier frame's time over today's
//   pass_times_cheaper the same without the clear both frames include
//   drawn_share       the share of the layer today's pass is drawn over (its tiles)
//   near_occluder_share the share of the layer in tiles an occluder's edge comes near
// The frames are what each effect draws on the benchmark's desktop (a dock and
// six windows, the cursor resting over it) after twenty seconds.
#include <benchmark/benchmark.h>

#include <array>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "baseline_shader_sources.h"
#include "headless_gpu.h"
#include "nivora/core/effect.h"
#include "nivora/core/geom.h"
#include "nivora/core/stepping.h"
#include "nivora/render/gl_backend.h"
#include "nivora/render/globals.h"
#include "nivora/render/pass_tiles.h"
#include "nivora/render/renderer.h"

namespace nivora::render {
namespace {

constexpr std::uint32_t WIDTH = 1920;
constexpr std::uint32_t HEIGHT = 1080;
constexpr float SCALE = 1.0f;
constexpr float TIME = 20.0f;
constexpr double DESKTOP_SECONDS = 20.0;
constexpr float DOCK_HEIGHT = 48.0f;
constexpr float WINDOW_RADIUS = 8.0f;

// A dock along the bottom and six overlapping windows, front to back.
std::vector<SceneWindow> desktop_windows() {
  std::vector<SceneWindow> windows;
  for (int w = 0; w < 6; ++w) {
    const auto fw = static_cast<float>(w);
    windows.push_back({120.0f + 180.0f * fw, 100.0f + 60.0f * fw, 480.0f, 320.0f, static_cast<std::uint64_t>(w + 1)});
  }
  return windows;
}

FrameOutput effect_frame(EffectKind kind) {
  Scene scene;
  scene.width = static_cast<float>(WIDTH);
  scene.height = static_cast<float>(HEIGHT);
  scene.scale = SCALE;
  scene.corner_radius = WINDOW_RADIUS;
  update_scene(scene, desktop_windows(), true, {0.0f, scene.height - DOCK_HEIGHT, scene.width, DOCK_HEIGHT});
  scene.cursor_present = true;
  scene.cursor = {0.4f * scene.width, 0.15f * scene.height};
  EffectSeedState seeds{7};
  auto effect = make_effect(kind, seeds, 1.0f, SnowSettings{}, scene);
  FrameOutput frame;
  StepClock clock;
  for (int k = 0; k < static_cast<int>(DESKTOP_SECONDS * 30.0); ++k) {
    advance_frame(*effect, scene, frame, clock, STEP_SECONDS);
  }
  return frame;
}

FrameOutput pass_only(EffectKind kind) {
  FrameOutput frame = effect_frame(kind);
  frame.instances.clear();
  return frame;
}

FrameOutput particles_only(EffectKind kind) {
  FrameOutput frame = effect_frame(kind);
  frame.pass = PASS_NONE;
  return frame;
}

const FrameOutput& frame_named(const std::string& name) {
  static std::map<std::string, FrameOutput> frames;
  auto found = frames.find(name);
  if (found != frames.end()) return found->second;
  FrameOutput frame;
  if (name == "frost") frame = pass_only(EffectKind::frost);
  if (name == "aurora") frame = pass_only(EffectKind::aurora);
  if (name == "tide") frame = pass_only(EffectKind::tide);
  if (name == "mist") frame = pass_only(EffectKind::mist);
  if (name == "winter_particles") frame = particles_only(EffectKind::frost);
  if (name == "meadow_particles") frame = particles_only(EffectKind::dandelions);

  return frames.emplace(name, std::move(frame)).first->second;
}

// Two layers on the shared headless device drawing into one offscreen target: the
// shared layer through encode_frame (today), `earlier` with the earlier programs and
// pass set-up.
struct Gpu {
  bench::HeadlessGpu& shared;
  std::optional<LayerRenderer> earlier;
  std::array<std::shared_ptr<gpu::RenderPipeline>, 5> earlier_pipelines;  // by BaselineProgram
  std::shared_ptr<gpu::TextureView> target;
};

Gpu& gpu() {
  static Gpu* shared = [] {
    auto* g = new Gpu{bench::headless_gpu<WIDTH, HEIGHT>(), {}, {}, {}};
    if (!g->shared.renderer) return g;
    GpuContext& context = g->shared.context;
    gpu::Device& device = *context.device;
    auto target = device.create_texture({.label = "target", .width = WIDTH, .height = HEIGHT,
                                         .format = gpu::TextureFormat::rgba8_unorm,
                                         .usage = gpu::usage::RENDER_ATTACHMENT});
    auto earlier = create_layer_renderer(*context.adapter, device, gl::create_offscreen_surface(), WIDTH, HEIGHT);
    if (!target.ok() || !earlier.ok()) return g;
    g->target = device.create_view(target.value()).value();
    for (ShaderProgram program : {ShaderProgram::particles, ShaderProgram::frost, ShaderProgram::aurora,
                                  ShaderProgram::tide, ShaderProgram::mist}) {
      const BaselineProgram baseline = baseline_full_screen(program).value_or(BaselineProgram::particles);
      auto pipeline = create_program_pipeline(device, earlier.value(), program, baseline_shader_sources(baseline));
      if (!pipeline.ok()) return g;
      g->earlier_pipelines[static_cast<std::size_t>(baseline)] = pipeline.value();
    }
    g->earlier = std::move(earlier.value());
    return g;
  }();
  return *shared;
}

void draw_today(Gpu& g, const FrameOutput& frame, float scale) {
  encode_frame(*g.shared.renderer, *g.shared.context.device, *g.shared.context.queue, g.target, WIDTH, HEIGHT, scale, TIME, frame);
}

// The earlier frame: the same uploads, then one render pass with the earlier
// full-screen program and particle program. The layer's grid texture, bind group
// and instance buffer were sized by a first encode_frame of the frame without its pass.
void draw_earlier(Gpu& g, const FrameOutput& frame) {
  LayerRenderer& r = *g.earlier;
  gpu::Queue& queue = *g.shared.context.queue;
  const GlobalsBlock globals = build_globals(WIDTH, HEIGHT, SCALE, TIME, frame);
  queue.write_buffer(*r.uniform_buffer, 0, std::span(globals));
  if (frame.grid_cols > 0 && frame.grid_rows > 0) {
    queue.write_texture(*r.grid_texture, std::as_bytes(std::span(frame.grid)), frame.grid_cols, frame.grid_rows,
                        frame.grid_cols, frame.grid_rows);
  }
  const auto n = static_cast<std::uint32_t>(frame.instances.size());
  if (n > 0) queue.write_buffer(*r.instance_buffer, 0, std::as_bytes(std::span(frame.instances)));
  auto encoder = g.shared.context.device->create_command_encoder("nivora");
  auto pass = encoder->begin_render_pass({"nivora", g.target, gpu::Color{}});
  pass->set_viewport(0.0f, 0.0f, static_cast<float>(WIDTH), static_cast<float>(HEIGHT), 0.0f, 1.0f);
  pass->set_bind_group(0, r.bind_group);
  if (const auto program = full_screen_program(frame.pass)) {
    pass->set_pipeline(g.earlier_pipelines[static_cast<std::size_t>(*baseline_full_screen(*program))]);
    pass->draw(3, 1, 0, 0);
  }
  if (n > 0) {
    pass->set_pipeline(g.earlier_pipelines[static_cast<std::size_t>(BaselineProgram::particles)]);
    pass->set_vertex_buffer(0, r.instance_buffer, 0, r.instance_buffer->size());
    pass->draw(4, n, 0, 0);
  }
  pass->end();
  pass.reset();
  queue.submit(encoder->finish());
}

std::map<std::string, double>& mean_seconds() {
  static std::map<std::string, double> means;
  return means;
}

// One frame per iteration, bounded by glFinish so the GPU work is inside the timing.
void time_frames(benchmark::State& state, const std::string& key, const std::function<void()>& draw) {
  draw();
  gl::wait_idle();  // the first frame compiles the pipelines and draws terms that stay
  double total = 0.0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    draw();
    gl::wait_idle();
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    state.SetIterationTime(elapsed.count());
    total += elapsed.count();
  }
  const double mean = total / static_cast<double>(state.iterations());
  mean_seconds()[key] = mean;
  const auto clear = mean_seconds().find("clear");
  if (clear != mean_seconds().end()) state.counters["x_clear"] = mean / clear->second;
}

bool ready(benchmark::State& state, Gpu& g) {
  if (g.shared.renderer && g.earlier) return true;
  state.SkipWithError("headless OpenGL could not start");
  return false;
}

void BM_Clear(benchmark::State& state) {
  Gpu& g = gpu();
  if (!ready(state, g)) return;
  time_frames(state, "clear", [&] { draw_today(g, FrameOutput{}, SCALE); });
}

void BM_Earlier(benchmark::State& state, const std::string& name) {
  Gpu& g = gpu();
  if (!ready(state, g)) return;
  const FrameOutput& frame = frame_named(name);
  FrameOutput sizing = frame;
  sizing.pass = PASS_NONE;
  encode_frame(*g.earlier, *g.shared.context.device, *g.shared.context.queue, g.target, WIDTH, HEIGHT, SCALE, TIME, sizing);
  time_frames(state, name + "/earlier", [&] { draw_earlier(g, frame); });
}

void BM_Today(benchmark::State& state, const std::string& name) {
  Gpu& g = gpu();
  if (!ready(state, g)) return;
  const FrameOutput& frame = frame_named(name);
  time_frames(state, name + "/today", [&] { draw_today(g, frame, SCALE); });
  const auto& means = mean_seconds();
  const auto earlier = means.find(name + "/earlier");
  const auto clear = means.find("clear");
  if (earlier == means.end() || clear == means.end()) return;
  const double today = means.at(name + "/today");
  std::vector<PassTile> tiles;
  plan_pass_tiles(frame, WIDTH, HEIGHT, SCALE, tiles);
  double drawn = 0.0;
  double near_occluders = 0.0;
  for (const PassTile& t : tiles) {
    const double area = static_cast<double>(t.width) * t.height;
    drawn += area;
    if (t.occluders != 0) near_occluders += area;
  }
  state.counters["drawn_share"] = drawn / (static_cast<double>(WIDTH) * HEIGHT);
  state.counters["near_occluder_share"] = near_occluders / (static_cast<double>(WIDTH) * HEIGHT);
  state.counters["times_cheaper"] = earlier->second / today;
  state.counters["pass_times_cheaper"] = (earlier->second - clear->second) / (today - clear->second);
}

// Frost's terms are drawn once per layer size and scale; this is that frame's
// cost (the scale changes by a hair every frame, so every frame draws them).
void BM_FrostTermsRedrawnEveryFrame(benchmark::State& state) {
  Gpu& g = gpu();
  if (!ready(state, g)) return;
  const FrameOutput& frame = frame_named("frost");
  bool odd = false;
  time_frames(state, "frost_terms", [&] {
    odd = !odd;
    draw_today(g, frame, odd ? SCALE : SCALE * 1.0001f);
  });
}

BENCHMARK(BM_Clear)->UseManualTime()->Unit(benchmark::kMillisecond);
#define NIVORA_BEFORE_AFTER(name)                                                                    \
  BENCHMARK_CAPTURE(BM_Earlier, name, std::string(#name))->UseManualTime()->Unit(benchmark::kMillisecond); \
  BENCHMARK_CAPTURE(BM_Today, name, std::string(#name))->UseManualTime()->Unit(benchmark::kMillisecond)
NIVORA_BEFORE_AFTER(frost);
NIVORA_BEFORE_AFTER(aurora);
NIVORA_BEFORE_AFTER(tide);
NIVORA_BEFORE_AFTER(mist);
NIVORA_BEFORE_AFTER(winter_particles);
NIVORA_BEFORE_AFTER(meadow_particles);
BENCHMARK(BM_FrostTermsRedrawnEveryFrame)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace nivora::render
