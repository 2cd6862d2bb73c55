// Layers: one per monitor, built together and rebuilt when the monitors change.
#include <string>
#include <utility>

#include "nivora/app/app_state.h"
#include "nivora/app/layer_window.h"
#include "nivora/app/monitor_plan.h"
#include "nivora/log.h"

namespace nivora::app {
namespace {

// A flood of monitors is named only this far in the one line that reports it.
constexpr std::size_t MAX_NAMES_LOGGED = 8;

std::string name_list(const std::vector<std::string>& names) {
  std::string text;
  for (std::size_t i = 0; i < names.size() && i < MAX_NAMES_LOGGED; ++i) {
    if (i > 0) text += ", ";
    text += names[i];
  }
  if (names.size() > MAX_NAMES_LOGGED) text += " e mais " + std::to_string(names.size() - MAX_NAMES_LOGGED);
  return text;
}

}  // namespace

void AppState::recreate_layers() {
  layers_.clear();
  layer_retries_.clear();
  const std::vector<MonitorInfo> monitors = platform_.monitors();
  log::info(APP_LOG_TARGET, "{} monitor(es)", monitors.size());
  MonitorPlan plan = plan_monitors(monitors);
  if (!plan.merged.empty()) {
    log::info(APP_LOG_TARGET, "{} monitor(es) sobreposto(s) a um com camada, sem camada própria: {}",
              plan.merged.size(), name_list(plan.merged));
  }
  if (!plan.refused.empty()) {
    log::warn(APP_LOG_TARGET, "{} monitor(es) sem camada (no máximo {} camadas e {} px ao todo): {}",
              plan.refused.size(), MAX_LAYERS, MAX_LAYER_PIXELS, name_list(plan.refused));
  }
  monitors_ = std::move(plan.layered);
  const Instant now = clock_.now();
  for (const MonitorInfo& monitor : monitors_) {
    if (std::optional<Layer> layer = try_layer(monitor, now)) layers_.push_back(std::move(*layer));
  }
  // The new layers have not drawn anything yet; an idle policy must clear them.
  idle_cleared_ = false;
  governor_.settle(now);
}

std::optional<Layer> AppState::try_layer(const MonitorInfo& monitor, Instant now) {
  Result<Layer> layer = build_layer(monitor);
  if (layer.ok()) {
    layer_retries_.erase(monitor.name);
    return std::move(layer).value();
  }
  RetrySchedule& retry =
      layer_retries_.try_emplace(monitor.name, LAYER_RETRY_FIRST_DELAY, LAYER_RETRY_LONGEST_DELAY).first->second;
  // A failure that lasts would otherwise fill the log with the same line.
  if (retry.failures() == 0) {
    log::error(APP_LOG_TARGET, "camada não criada: {}", layer.error());
  } else {
    log::debug(APP_LOG_TARGET, "camada não criada ({}.ª tentativa): {}", retry.failures() + 1, layer.error());
  }
  retry.failed(now);
  return std::nullopt;
}

Result<Layer> AppState::build_layer(const MonitorInfo& monitor) {
  Layer layer;
  Result<std::unique_ptr<LayerWindow>> window = platform_.create_window(layer_window_attributes_for(monitor));
  if (!window.ok()) return window.failure();
  layer.window = std::move(window).value();
  if (const Status prepared = platform_.prepare_layer_window(*layer.window, monitor); !prepared.ok())
    return prepared.failure();

  // The surface covers the whole monitor, taskbar included.
  const std::uint32_t width = whole_pixels(monitor.rect.w * monitor.pixel_factor);
  const std::uint32_t height = whole_pixels(monitor.rect.h * monitor.pixel_factor);
  if (!gpu_instance_) return fail("sem instância gráfica", ErrorCode::unsupported);
  auto surface = gpu_instance_->create_surface(layer.window->surface_source());
  if (!surface.ok()) return surface.failure();
  if (!gpu_context_) {
    auto context = render::create_gpu_context(gpu_instance_, *surface.value());
    if (!context.ok()) return context.failure();
    gpu_context_ = std::move(context.value());
  }
  auto renderer = render::create_layer_renderer(*gpu_context_->adapter, *gpu_context_->device,
                                                surface.value(), width, height);
  if (!renderer.ok()) return renderer.failure();
  layer.renderer = std::move(renderer.value());

  const Floor floor = floor_of(monitor);
  layer.monitor = monitor;
  layer.floor_on_taskbar = floor.on_taskbar;
  layer.floor_height = floor.height;
  layer.scene = initial_scene(monitor, floor,
                              scene_corner_radius(prefs_, platform_.default_corner_radius(), monitor.scale));
  layer.effect = make_effect(active_kind_, seeds_, effect_intensity(), effect_snow_settings(), layer.scene);
  log::info(APP_LOG_TARGET, "camada {} {}×{} px, escala {}", monitor.name, layer.scene.width,
            layer.scene.height, monitor.pixel_factor);
  return layer;
}

void AppState::add_missing_layers(Instant now) {
  if (layers_.size() == monitors_.size()) return;
  std::vector<Layer> ordered;
  ordered.reserve(monitors_.size());
  std::size_t kept = 0;  // the layers are in monitor order
  for (const MonitorInfo& monitor : monitors_) {
    if (kept < layers_.size() && layers_[kept].monitor.name == monitor.name) {
      ordered.push_back(std::move(layers_[kept++]));
      continue;
    }
    const auto retry = layer_retries_.find(monitor.name);
    if (retry != layer_retries_.end() && !retry->second.due(now)) continue;
    std::optional<Layer> layer = try_layer(monitor, now);
    if (!layer) continue;
    ordered.push_back(std::move(*layer));
    idle_cleared_ = false;
  }
  layers_ = std::move(ordered);
}

void AppState::check_monitors(Instant now) {
  const std::vector<MonitorInfo> monitors = plan_monitors(platform_.monitors()).layered;
  // Compared with the monitors the layers were built from, not with the layers:
  // a monitor whose layer failed must not make every check rebuild the others.
  // The plan is the same for the same list, so an unchanged flood of monitors
  // rebuilds nothing and logs nothing again.
  if (!same_monitors(monitors, monitors_)) {
    log::info(APP_LOG_TARGET, "os monitores mudaram; a recriar camadas");
    recreate_layers();
    return;
  }
  add_missing_layers(now);
  for (std::size_t i = 0; i < monitors.size(); ++i) {
    if (!taskbar_differs(monitors_[i], monitors[i])) continue;
    monitors_[i].taskbar_present = monitors[i].taskbar_present;
    monitors_[i].taskbar = monitors[i].taskbar;
    for (Layer& layer : layers_) {
      if (layer.monitor.name != monitors[i].name) continue;
      layer.monitor.taskbar_present = monitors[i].taskbar_present;
      layer.monitor.taskbar = monitors[i].taskbar;
    }
    last_scan_ = now - SCAN_INTERVAL;
  }
}

}  // namespace nivora::app
