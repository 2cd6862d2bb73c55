#include "icon_pictures.h"

#include <cairo-xlib.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "nivora/tray/icon_image.h"

namespace nivora::tray::xembed {
namespace {

// Cairo's ARGB32: native-endian words with the colour premultiplied by alpha.
cairo_surface_t* premultiplied(const IconPicture& picture) {
  cairo_surface_t* image = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, picture.size, picture.size);
  if (cairo_surface_status(image) != CAIRO_STATUS_SUCCESS) return image;
  unsigned char* rows = cairo_image_surface_get_data(image);
  const int stride = cairo_image_surface_get_stride(image);
  for (int y = 0; y < picture.size; ++y) {
    for (int x = 0; x < picture.size; ++x) {
      const std::uint8_t* p = &picture.rgba[(static_cast<std::size_t>(y) * picture.size + x) * 4];
      const auto scaled = [a = p[3]](std::uint8_t c) { return static_cast<std::uint32_t>((c * a + 127) / 255); };
      const std::uint32_t word =
          (static_cast<std::uint32_t>(p[3]) << 24) | (scaled(p[0]) << 16) | (scaled(p[1]) << 8) | scaled(p[2]);
      std::memcpy(rows + static_cast<std::ptrdiff_t>(y) * stride + x * 4, &word, sizeof word);
    }
  }
  cairo_surface_mark_dirty(image);
  return image;
}

}  // namespace

IconPictures::IconPictures(platform::x11::Connection& x) : x_(x) {}

IconPictures::~IconPictures() {
  kept_.clear();
  if (screen_ != nullptr) cairo_surface_destroy(screen_);
}

int IconPictures::side_for(int width, int height) {
  return std::clamp(std::min(width, height), MIN_ICON_SIZE, LARGEST_PICTURE);
}

Picture IconPictures::at(int side) {
  const auto found = std::find_if(kept_.begin(), kept_.end(), [side](const Kept& k) { return k.side == side; });
  if (found != kept_.end()) {
    std::rotate(kept_.begin(), found, found + 1);
    return kept_.front().picture;
  }
  cairo_surface_t* image = premultiplied(draw_icon(side));
  ++drawn_;
  // Cairo keeps some state for every display it has drawn on: none until there is an icon.
  if (screen_ == nullptr) {
    Display* d = x_.display();
    screen_ = cairo_xlib_surface_create(d, x_.root(), DefaultVisual(d, x_.screen()), DisplayWidth(d, x_.screen()),
                                        DisplayHeight(d, x_.screen()));
  }
  // Uploaded once; where the server cannot keep it, the picture stays in this process.
  cairo_surface_t* kept = cairo_surface_create_similar(screen_, CAIRO_CONTENT_COLOR_ALPHA, side, side);
  if (cairo_surface_status(kept) == CAIRO_STATUS_SUCCESS) {
    cairo_t* cr = cairo_create(kept);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_set_source_surface(cr, image, 0, 0);
    cairo_paint(cr);
    cairo_destroy(cr);
    cairo_surface_flush(kept);
    cairo_surface_destroy(image);
  } else {
    cairo_surface_destroy(kept);
    kept = image;
  }
  kept_.insert(kept_.begin(), Kept{side, Picture(kept, &cairo_surface_destroy)});
  if (kept_.size() > PICTURES_KEPT) kept_.pop_back();
  return kept_.front().picture;
}

}  // namespace nivora::tray::xembed
