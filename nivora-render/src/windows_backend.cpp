#include "nivora/render/windows_backend.h"

#include <windows.h>

#include <functional>
#include <utility>
#include <vector>

#include "d3d11/d3d11_backend.h"
#include "d3d11/d3d11_probe.h"
#include "nivora/log.h"
#include "nivora/render/backend_self_check.h"
#include "nivora/render/gl_backend.h"
#include "nivora/render/renderer.h"

namespace nivora::render {
namespace {

SelfCheckTarget d3d11_offscreen() {
  auto surface = d3d11::create_offscreen_surface();
  return {surface, [surface] {
            // The surface reads back BGRA.
            std::vector<std::uint8_t> rgba = surface->read_pixels();
            for (std::size_t i = 0; i + 3 < rgba.size(); i += 4) std::swap(rgba[i], rgba[i + 2]);
            return rgba;
          }};
}

SelfCheckTarget gl_offscreen() {
  auto surface = gl::create_offscreen_surface();
  return {surface, [surface] { return surface->read_pixels(); }};
}

}  // namespace

Result<WindowsGpu> create_windows_instance() {
  const d3d11::Probe d3d = d3d11::probe();
  if (!d3d.compiler.ok()) log::info(LOG_TARGET, "GPU: Direct3D 11 recusado: {}", d3d.compiler.error());
  if (!d3d.composition.ok()) {
    log::info(LOG_TARGET, "GPU: DirectComposition recusada: {}", d3d.composition.error());
  }

  // Best first; each link must draw the known frame right before it is used.
  std::vector<BackendCandidate> chain;
  std::vector<WindowsGpu> shapes;
  auto add = [&](std::string description, WindowsPresentation presentation, std::uint32_t ex_style,
                 std::function<Result<std::shared_ptr<gpu::Instance>>()> create,
                 std::function<SelfCheckTarget()> offscreen) {
    chain.push_back({description, std::move(create), std::move(offscreen)});
    shapes.push_back({nullptr, presentation, ex_style, std::move(description)});
  };
  if (d3d.compiler.ok() && d3d.composition.ok()) {
    add("Direct3D 11 + DirectComposition", WindowsPresentation::composition, WS_EX_NOREDIRECTIONBITMAP,
        [&] { return Result<std::shared_ptr<gpu::Instance>>(d3d11::create_instance(d3d.compiler.value(), {d3d.composition.value()})); },
        d3d11_offscreen);
  }
  if (d3d.compiler.ok()) {
    add("Direct3D 11 + UpdateLayeredWindow", WindowsPresentation::layered_window, 0,
        [&] { return Result<std::shared_ptr<gpu::Instance>>(d3d11::create_instance(d3d.compiler.value(), {})); },
        d3d11_offscreen);
  }
  add("OpenGL 3.3 (WGL) + UpdateLayeredWindow", WindowsPresentation::layered_window, 0,
      [] { return gl::create_wgl_instance(); }, gl_offscreen);

  auto checked = choose_checked_backend(chain);
  if (!checked.ok()) {
    if (d3d.compiler.ok()) return checked.failure();
    return fail(log::format("{}; Direct3D 11 ({})", checked.error(), d3d.compiler.error()));
  }
  WindowsGpu chosen = std::move(shapes[checked.value().index]);
  chosen.instance = checked.value().instance;
  log::info(LOG_TARGET, "GPU: a usar {}", chosen.description);
  return chosen;
}

}  // namespace nivora::render
