#include "fakes.h"

#include <cmath>
#include <span>

#include "nivora/update/sha256.h"

namespace nivora::app::testing {

std::unique_ptr<LayerWindow> FakePlatform::create_window(const WindowAttributes& a, std::string& error) {
  ++windows_requested;
  if (refuse_window_for.count(std::to_string(a.x) + "," + std::to_string(a.y))) {
    error = "janela recusada";
    return nullptr;
  }
  return std::make_unique<FakeWindow>(next_window_++, &alive_windows);
}

std::optional<std::string> FakePlatform::prepare_layer_window(LayerWindow&, const MonitorInfo&) { return std::nullopt; }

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
