#include "nivora/render/windows_backend.h"

#include <windows.h>

#include "d3d11/d3d11_probe.h"
#include "nivora/log.h"
#include "nivora/render/gl_backend.h"
#include "nivora/render/renderer.h"

namespace nivora::render {

Result<WindowsGpu> create_windows_instance() {
  const d3d11::Probe d3d = d3d11::probe();
  if (!d3d.compiler.ok()) log::info(LOG_TARGET, "GPU: Direct3D 11 recusado: {}", d3d.compiler.error());
  if (!d3d.composition.ok()) {
    log::info(LOG_TARGET, "GPU: DirectComposition recusada: {}", d3d.composition.error());
  }

  WindowsGpu chosen;
  if (d3d.compiler.ok() && d3d.composition.ok()) {
    chosen.instance = d3d11::create_instance(d3d.compiler.value(), {d3d.composition.value()});
    chosen.presentation = WindowsPresentation::composition;
    chosen.layer_window_ex_style = WS_EX_NOREDIRECTIONBITMAP;
    chosen.description = "Direct3D 11 + DirectComposition";
  } else if (d3d.compiler.ok()) {
    chosen.instance = d3d11::create_instance(d3d.compiler.value(), {});
    chosen.presentation = WindowsPresentation::layered_window;
    chosen.description = "Direct3D 11 + UpdateLayeredWindow";
  } else {
    auto gl = gl::create_wgl_instance();
    if (!gl.ok()) {
      log::info(LOG_TARGET, "GPU: OpenGL 3.3 (WGL) recusado: {}", gl.error());
      return Error{log::format("nenhum backend gráfico: Direct3D 11 ({}), OpenGL 3.3 ({})",
                               d3d.compiler.error(), gl.error())};
    }
    chosen.instance = gl.value();
    chosen.presentation = WindowsPresentation::layered_window;
    chosen.description = "OpenGL 3.3 (WGL) + UpdateLayeredWindow";
  }
  log::info(LOG_TARGET, "GPU: a usar {}", chosen.description);
  return chosen;
}

}  // namespace nivora::render
