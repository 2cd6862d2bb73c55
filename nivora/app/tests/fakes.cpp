#include "fakes.h"

#include <cmath>
#include <span>

#include "nivora/update/sha256.h"

namespace nivora::app::testing {

Result<std::unique_ptr<LayerWindow>> FakePlatform::create_window(const WindowAttributes& a) {
  ++windows_requested;
  if (refuse_window_for.count(std::to_string(a.x) + "," + std::to_string(a.y))) return fail("janela recusada");
  return std::unique_ptr<LayerWindow>(std::make_unique<FakeWindow>(next_window_++, &alive_windows));
}

Status FakePlatform::prepare_layer_window(LayerWindow&, const MonitorInfo&) { return Done{}; }

std::string sha256_hex(std::string_view bytes) {
  update::Sha256 digest;
  digest.update(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
  return digest.finish_hex();
}

MonitorInfo monitor_at(std::string name, double x, double y, double w, double h, double scale) {
  MonitorInfo m;
  m.name = std::move(name);
  m.rect = {x, y, w, h};
  m.scale = scale;
  return m;
}

MonitorInfo with_taskbar(MonitorInfo m, RectF64 taskbar) {
  m.taskbar_present = true;
  m.taskbar = taskbar;
  return m;
}

}  // namespace nivora::app::testing
