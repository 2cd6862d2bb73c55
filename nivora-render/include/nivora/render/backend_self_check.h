// Before a backend is trusted with the layers it draws a small known frame
// offscreen, reads it back and compares it with the pixels it must show: a
// backend whose shaders mean something else (a constant-buffer offset, a
// vertex layout, the orientation of the frame or the grid) is refused, and the
// chooser takes the next one.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "nivora/base/result.h"
#include "nivora/core/frame.h"
#include "nivora/render/gpu.h"

namespace nivora::render {

inline constexpr std::uint32_t SELF_CHECK_WIDTH = 64;
inline constexpr std::uint32_t SELF_CHECK_HEIGHT = 32;

// Where a backend draws the known frame: an offscreen surface of its own kind
// and how to read the last presented frame back as RGBA8, rows from the top.
struct SelfCheckTarget {
  std::shared_ptr<gpu::Surface> surface;
  std::function<std::vector<std::uint8_t>()> read_rgba;
};

// The known frame: frost over the top-left cell of a 4 × 2 grid and three
// opaque droplets of different colours, with no occluder in the way.
FrameOutput self_check_frame();

// Whether `rgba` (SELF_CHECK_WIDTH × SELF_CHECK_HEIGHT) is the known frame: the
// droplets' centres in their colours, frost only where the grid has ice, nothing
// elsewhere. The failure names the first pixel that differs.
Status check_self_check_pixels(std::span<const std::uint8_t> rgba);

// Draws the known frame on `instance` into `target` and checks what comes back.
Status run_backend_self_check(const std::shared_ptr<gpu::Instance>& instance, const SelfCheckTarget& target);

// One link of a backend chain, best first.
struct BackendCandidate {
  std::string description;  // as logged: "Direct3D 11 + DirectComposition", ...
  std::function<Result<std::shared_ptr<gpu::Instance>>()> create;
  std::function<SelfCheckTarget()> offscreen;
};

struct CheckedBackend {
  std::size_t index = 0;  // of the chosen candidate
  std::shared_ptr<gpu::Instance> instance;
};

// The first candidate that can be created and passes the self-check. Each
// refusal is logged as "GPU: <description> recusado: <reason>"; the failure
// lists every reason when none passes.
Result<CheckedBackend> choose_checked_backend(std::span<const BackendCandidate> chain);

}  // namespace nivora::render
