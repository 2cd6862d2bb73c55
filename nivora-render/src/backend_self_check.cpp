#include "nivora/render/backend_self_check.h"

#include <cstdlib>

#include "nivora/log.h"
#include "nivora/render/renderer.h"

namespace nivora::render {
namespace {

// Any channel may round one step differently on another GPU.
constexpr int CHANNEL_TOLERANCE = 2;
// Frost over a full ice cell covers at least a few percent and at most 85 %.
constexpr int FROST_MIN_ALPHA = 8;
constexpr int FROST_MAX_ALPHA = 217;
constexpr float DROPLET_HALF_SIZE = 5.0f;

struct Rgba8 {
  int r, g, b, a;
};

struct Droplet {
  Vec2 centre;
  Rgba8 colour;
};

// Red over the frost (top, left of centre), green and blue on the clear part.
constexpr Droplet DROPLETS[] = {
    {{24.0f, 8.0f}, {255, 0, 0, 255}},
    {{44.0f, 22.0f}, {0, 255, 0, 255}},
    {{12.0f, 24.0f}, {0, 0, 255, 255}},
};

// 16-pixel grid cells, 4 × 2 over the frame; the one with ice is the top-left
// one. Probes keep clear of the cells' shared edges, where the grid is
// interpolated, and of the droplets.
constexpr float GRID_CELL = 16.0f;
constexpr std::uint32_t GRID_COLS = 4;
constexpr std::uint32_t GRID_ROWS = 2;
struct ClearProbe {
  int x, y;
};
constexpr ClearProbe FROSTED[] = {{4, 3}, {3, 6}};
constexpr ClearProbe CLEAR[] = {{60, 3}, {56, 12}, {4, 30}, {30, 30}, {60, 29}};

Rgba8 pixel_at(std::span<const std::uint8_t> rgba, int x, int y) {
  const std::size_t i = (static_cast<std::size_t>(y) * SELF_CHECK_WIDTH + static_cast<std::size_t>(x)) * 4;
  return {rgba[i], rgba[i + 1], rgba[i + 2], rgba[i + 3]};
}

std::string text_of(Rgba8 p) { return log::format("({}, {}, {}, {})", p.r, p.g, p.b, p.a); }

bool close(Rgba8 a, Rgba8 b) {
  return std::abs(a.r - b.r) <= CHANNEL_TOLERANCE && std::abs(a.g - b.g) <= CHANNEL_TOLERANCE &&
         std::abs(a.b - b.b) <= CHANNEL_TOLERANCE && std::abs(a.a - b.a) <= CHANNEL_TOLERANCE;
}

// Frost is a premultiplied pale blue-white: some alpha, blue the largest channel.
bool frosted(Rgba8 p) {
  return p.a >= FROST_MIN_ALPHA && p.a <= FROST_MAX_ALPHA && p.b >= p.r && p.b >= p.g &&
         p.b <= p.a + CHANNEL_TOLERANCE;
}

}  // namespace

FrameOutput self_check_frame() {
  FrameOutput frame;
  frame.pass = PASS_FROST;
  frame.params[frame_param::INTENSITY] = 1.0f;
  frame.occluders.push_back({});  // no dock
  frame.params[frame_param::frost::CELL] = GRID_CELL;
  frame.grid_cols = GRID_COLS;
  frame.grid_rows = GRID_ROWS;
  frame.grid.assign(std::size_t{GRID_COLS} * GRID_ROWS, 0);
  frame.grid[0] = 255;
  for (const Droplet& d : DROPLETS) {
    Instance inst;
    inst.pos = d.centre;
    inst.size = DROPLET_HALF_SIZE;
    inst.shape = shape::DROPLET;
    const auto unit = [](int channel) { return static_cast<float>(channel) / 255.0f; };
    inst.color = {unit(d.colour.r), unit(d.colour.g), unit(d.colour.b), 1.0f};
    frame.instances.push_back(inst);
  }
  return frame;
}

Status check_self_check_pixels(std::span<const std::uint8_t> rgba) {
  if (rgba.size() != std::size_t{SELF_CHECK_WIDTH} * SELF_CHECK_HEIGHT * 4) {
    return fail(log::format("a imagem lida tem {} bytes, esperados {}", rgba.size(),
                            std::size_t{SELF_CHECK_WIDTH} * SELF_CHECK_HEIGHT * 4));
  }
  for (const Droplet& d : DROPLETS) {
    const int x = static_cast<int>(d.centre.x);
    const int y = static_cast<int>(d.centre.y);
    const Rgba8 seen = pixel_at(rgba, x, y);
    if (!close(seen, d.colour)) {
      return fail(log::format("pixel ({}, {}) é {}, esperado {} (partícula)", x, y, text_of(seen), text_of(d.colour)));
    }
  }
  for (const ClearProbe& p : FROSTED) {
    const Rgba8 seen = pixel_at(rgba, p.x, p.y);
    if (!frosted(seen)) {
      return fail(log::format("pixel ({}, {}) é {}, esperada geada", p.x, p.y, text_of(seen)));
    }
  }
  for (const ClearProbe& p : CLEAR) {
    const Rgba8 seen = pixel_at(rgba, p.x, p.y);
    if (!close(seen, {0, 0, 0, 0})) {
      return fail(log::format("pixel ({}, {}) é {}, esperado transparente", p.x, p.y, text_of(seen)));
    }
  }
  return Done{};
}

Status run_backend_self_check(const std::shared_ptr<gpu::Instance>& instance, const SelfCheckTarget& target) {
  auto context = create_gpu_context(instance, *target.surface);
  if (!context.ok()) return with_context(context.failure(), "sem dispositivo");
  auto renderer = create_layer_renderer(context.value(), target.surface, SELF_CHECK_WIDTH, SELF_CHECK_HEIGHT);
  if (!renderer.ok()) return with_context(renderer.failure(), "sem renderizador");
  render_layer(context.value(), renderer.value(), 1.0f, 0.0f, self_check_frame(), std::nullopt);
  const std::vector<std::uint8_t> pixels = target.read_rgba();
  return check_self_check_pixels(pixels);
}

Result<CheckedBackend> choose_checked_backend(std::span<const BackendCandidate> chain) {
  std::string reasons;
  for (std::size_t i = 0; i < chain.size(); ++i) {
    const BackendCandidate& candidate = chain[i];
    auto instance = candidate.create();
    Status checked = instance.ok() ? run_backend_self_check(instance.value(), candidate.offscreen())
                                   : Status{instance.failure()};
    if (checked.ok()) return CheckedBackend{i, instance.value()};
    log::info(LOG_TARGET, "GPU: {} recusado: {}", candidate.description, checked.error());
    reasons += (reasons.empty() ? "" : ", ") + log::format("{} ({})", candidate.description, checked.error());
  }
  return fail("nenhum backend gráfico: " + reasons);
}

}  // namespace nivora::render
