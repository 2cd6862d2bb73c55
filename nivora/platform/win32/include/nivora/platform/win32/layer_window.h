// The overlay layer's window: a borderless, per-pixel-alpha (layered), topmost,
// click-through tool window that never takes the focus.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "nivora/app/platform.h"
#include "nivora/base/result.h"
#include "nivora/platform/win32/window_events.h"

namespace nivora::platform::win32 {

class Win32LayerWindow final : public app::LayerWindow {
public:
  // Creates and (when asked) shows the window without activating it. `report`
  // receives its resize, scale-change and close events; it may be empty.
  // `extra_ex_style` is added to the extended style at creation (what the GPU's
  // presentation needs and cannot be added later).
  static Result<std::unique_ptr<Win32LayerWindow>> create(const app::WindowAttributes& attributes,
                                                          WindowEventReport report,
                                                          std::uint32_t extra_ex_style = 0);
  ~Win32LayerWindow() override;
  Win32LayerWindow(const Win32LayerWindow&) = delete;
  Win32LayerWindow& operator=(const Win32LayerWindow&) = delete;

  // The window handle value.
  std::uint64_t id() const override;
  render::gpu::SurfaceSource surface_source() const override;
  void* handle() const;

  struct State;

private:
  explicit Win32LayerWindow(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

// Adds click-through (layered, transparent to the mouse), no-activate and
// tool-window (no taskbar button) to the window's extended style.
Status make_click_through_overlay(void* window);

}  // namespace nivora::platform::win32
