#include "win32/layered_window_sink.h"

#include <windows.h>

#include "nivora/base/win32_text.h"
#include "nivora/log.h"

namespace nivora::render::win32 {
namespace {

constexpr std::uint32_t BYTES_PER_PIXEL = 4;

Error failed(const char* what) {
  return Error{log::format("{} falhou: {}", what, nivora::win32::last_error_message())};
}

class LayeredWindowSink final : public FrameSink {
public:
  explicit LayeredWindowSink(HWND window) : window_(window) {}
  ~LayeredWindowSink() override { release(); }
  LayeredWindowSink(const LayeredWindowSink&) = delete;
  LayeredWindowSink& operator=(const LayeredWindowSink&) = delete;

  Result<FrameBuffer> resize(std::uint32_t width, std::uint32_t height) override {
    release();
    if (width == 0 || height == 0) return fail("janela sem área", ErrorCode::invalid_input);
    HDC screen = GetDC(nullptr);
    memory_dc_ = CreateCompatibleDC(screen);
    ReleaseDC(nullptr, screen);
    if (memory_dc_ == nullptr) return failed("CreateCompatibleDC");

    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(info.bmiHeader);
    info.bmiHeader.biWidth = static_cast<LONG>(width);
    info.bmiHeader.biHeight = -static_cast<LONG>(height);  // negative: rows from the top
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    bitmap_ = CreateDIBSection(memory_dc_, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (bitmap_ == nullptr || bits == nullptr) return failed("CreateDIBSection");
    previous_bitmap_ = SelectObject(memory_dc_, bitmap_);
    size_ = {static_cast<LONG>(width), static_cast<LONG>(height)};
    const std::size_t row_bytes = std::size_t{width} * BYTES_PER_PIXEL;
    return FrameBuffer{{static_cast<std::uint8_t*>(bits), row_bytes * height}, row_bytes};
  }

  gpu::PresentStatus show() override {
    if (IsWindow(window_) == FALSE) return gpu::PresentStatus::lost;
    // DIB writes made through the pointer must reach GDI before it reads the bitmap.
    GdiFlush();
    POINT source{0, 0};
    BLENDFUNCTION blend{};
    blend.BlendOp = AC_SRC_OVER;
    blend.SourceConstantAlpha = 255;
    blend.AlphaFormat = AC_SRC_ALPHA;  // per-pixel alpha, colours premultiplied
    // No destination point: the window keeps its position (the layer code places it).
    if (UpdateLayeredWindow(window_, nullptr, nullptr, &size_, memory_dc_, &source, 0, &blend,
                            ULW_ALPHA) == FALSE) {
      log::debug(LOG_TARGET, "quadro não apresentado: {}", failed("UpdateLayeredWindow").message);
      return IsWindow(window_) == FALSE ? gpu::PresentStatus::lost : gpu::PresentStatus::outdated;
    }
    return gpu::PresentStatus::success;
  }

private:
  static constexpr const char* LOG_TARGET = "gpu::win32";

  void release() {
    if (memory_dc_ != nullptr) {
      if (previous_bitmap_ != nullptr) SelectObject(memory_dc_, previous_bitmap_);
      DeleteDC(memory_dc_);
    }
    if (bitmap_ != nullptr) DeleteObject(bitmap_);
    memory_dc_ = nullptr;
    bitmap_ = nullptr;
    previous_bitmap_ = nullptr;
  }

  HWND window_;
  HDC memory_dc_ = nullptr;  // with the DIB selected
  HBITMAP bitmap_ = nullptr;
  HGDIOBJ previous_bitmap_ = nullptr;
  SIZE size_{};
};

}  // namespace

std::unique_ptr<FrameSink> create_layered_window_sink(void* hwnd) {
  return std::make_unique<LayeredWindowSink>(static_cast<HWND>(hwnd));
}

}  // namespace nivora::render::win32
