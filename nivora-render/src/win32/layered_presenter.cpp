#include "win32/layered_presenter.h"

#include <windows.h>

#include "nivora/log.h"

namespace nivora::render::win32 {
namespace {

std::string last_error_text(const char* what) {
  return log::format("{} falhou (erro {})", what, static_cast<unsigned long>(GetLastError()));
}

}  // namespace

Result<std::unique_ptr<LayeredPresenter>> LayeredPresenter::create(void* hwnd, std::uint32_t width,
                                                                   std::uint32_t height) {
  if (hwnd == nullptr) return Error{"janela nula"};
  if (width == 0 || height == 0) return Error{"janela sem área"};
  std::unique_ptr<LayeredPresenter> p(new LayeredPresenter);
  p->hwnd_ = hwnd;
  p->width_ = width;
  p->height_ = height;

  HDC screen = GetDC(nullptr);
  HDC memory = CreateCompatibleDC(screen);
  ReleaseDC(nullptr, screen);
  if (memory == nullptr) return Error{last_error_text("CreateCompatibleDC")};
  p->memory_dc_ = memory;

  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(info.bmiHeader);
  info.bmiHeader.biWidth = static_cast<LONG>(width);
  info.bmiHeader.biHeight = -static_cast<LONG>(height);  // negative: rows from the top
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  HBITMAP bitmap = CreateDIBSection(memory, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  if (bitmap == nullptr || bits == nullptr) return Error{last_error_text("CreateDIBSection")};
  p->bitmap_ = bitmap;
  p->previous_bitmap_ = SelectObject(memory, bitmap);
  p->pixels_ = {static_cast<std::byte*>(bits), std::size_t{width} * height * 4};
  return p;
}

LayeredPresenter::~LayeredPresenter() {
  if (memory_dc_ != nullptr) {
    if (previous_bitmap_ != nullptr) SelectObject(static_cast<HDC>(memory_dc_), previous_bitmap_);
    DeleteDC(static_cast<HDC>(memory_dc_));
  }
  if (bitmap_ != nullptr) DeleteObject(static_cast<HBITMAP>(bitmap_));
}

Status LayeredPresenter::present() {
  // DIB writes made through the pointer must reach GDI before it reads the bitmap.
  GdiFlush();
  SIZE size{static_cast<LONG>(width_), static_cast<LONG>(height_)};
  POINT source{0, 0};
  BLENDFUNCTION blend{};
  blend.BlendOp = AC_SRC_OVER;
  blend.SourceConstantAlpha = 255;
  blend.AlphaFormat = AC_SRC_ALPHA;  // per-pixel alpha, colours premultiplied
  // No destination point: the window keeps its position (the layer code places it).
  if (UpdateLayeredWindow(static_cast<HWND>(hwnd_), nullptr, nullptr, &size,
                          static_cast<HDC>(memory_dc_), &source, 0, &blend, ULW_ALPHA) == FALSE) {
    return Error{last_error_text("UpdateLayeredWindow")};
  }
  return Done{};
}

}  // namespace nivora::render::win32
