// What the backend self-check adds to the start: a device, the layer's
// resources and pipelines, one small frame drawn, read back and compared, on
// headless OpenGL. Creating the instance is not counted: the chooser makes it
// whether or not it checks.
#include <benchmark/benchmark.h>

#include "nivora/render/backend_self_check.h"
#include "nivora/render/gl_backend.h"

namespace nivora::render {
namespace {

void BM_BackendSelfCheck(benchmark::State& state) {
  auto instance = gl::create_headless_instance();
  if (!instance.ok()) {
    state.SkipWithError("headless OpenGL could not start");
    return;
  }
  for (auto _ : state) {
    auto surface = gl::create_offscreen_surface();
    const Status checked =
        run_backend_self_check(instance.value(), {surface, [surface] { return surface->read_pixels(); }});
    if (!checked.ok()) {
      state.SkipWithError(checked.error().c_str());
      return;
    }
  }
}
BENCHMARK(BM_BackendSelfCheck)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace nivora::render
