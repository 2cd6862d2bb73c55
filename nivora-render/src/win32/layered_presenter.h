// Presents CPU pixels to a layered window with UpdateLayeredWindow: the frame
// goes into a 32-bit top-down DIB section, premultiplied BGRA, and the desktop
// composites it with per-pixel alpha (ULW_ALPHA). Any backend that can read its
// frame back uses it to show a layer where no swap chain can.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

#include "nivora/base/result.h"

namespace nivora::render::win32 {

class LayeredPresenter {
public:
  // A presenter for `hwnd` (an HWND with WS_EX_LAYERED) and frames of width ×
  // height pixels; an error text when the DIB section cannot be made.
  static Result<std::unique_ptr<LayeredPresenter>> create(void* hwnd, std::uint32_t width,
                                                          std::uint32_t height);
  ~LayeredPresenter();
  LayeredPresenter(const LayeredPresenter&) = delete;
  LayeredPresenter& operator=(const LayeredPresenter&) = delete;

  std::uint32_t width() const { return width_; }
  std::uint32_t height() const { return height_; }
  // The frame to fill before present: rows from the top, width × 4 bytes each,
  // premultiplied B, G, R, A.
  std::span<std::byte> pixels() { return pixels_; }
  // Hands the pixels to the window at its current position; an error text when
  // the window refuses them (destroyed, not layered).
  Status present();

private:
  LayeredPresenter() = default;
  void* hwnd_ = nullptr;
  void* memory_dc_ = nullptr;  // HDC with the DIB selected
  void* bitmap_ = nullptr;     // HBITMAP
  void* previous_bitmap_ = nullptr;
  std::uint32_t width_ = 0;
  std::uint32_t height_ = 0;
  std::span<std::byte> pixels_;
};

}  // namespace nivora::render::win32
