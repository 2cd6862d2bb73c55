// What other X11 clients publish: property items of any type, format and length,
// struts, frame extents, window positions, the desktop's resource text and XSETTINGS.
#include <cmath>
#include <cstdint>
#include <cstring>

#include "fuzz_check.h"
#include "nivora/platform/x11/geometry.h"
#include "nivora/platform/x11/property_decode.h"

using namespace nivora::platform::x11;
using nivora::fuzz::require;

namespace {

constexpr double ROOT_W = 1920.0;
constexpr double ROOT_H = 1080.0;
constexpr std::uint32_t CARDINAL = 6;

bool inside_screen(const nivora::app::RectF64& r) {
  return r.x >= 0.0 && r.y >= 0.0 && r.w >= 0.0 && r.h >= 0.0 && r.x + r.w <= ROOT_W && r.y + r.h <= ROOT_H;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  // The first two bytes pick the type the server reports and the format.
  const std::uint32_t types[] = {0, CARDINAL, 31};
  const RawProperty raw{types[data[0] % 3], data[1], {data + 2, size - 2}};
  const auto decoded = decode_format32(raw, CARDINAL);
  if (decoded.ok()) {
    const std::vector<std::uint32_t>& items = decoded.value();
    require(items.size() * 4 == raw.bytes.size() || raw.type == 0, "every byte is in an item");

    for (const nivora::app::RectF64& area : strut_areas(items, ROOT_W, ROOT_H)) {
      require(inside_screen(area), "a strut reserves only the screen");
    }
    const auto frame = frame_extents(items);
    if (frame) require(frame->left + frame->right + frame->top + frame->bottom <= 4.0 * MAX_FRAME_EXTENT, "sane frame");

    if (items.size() >= 4) {
      // A client area as the server reports it: 16-bit signed position, 16-bit size.
      const nivora::app::RectF64 client{static_cast<double>(static_cast<std::int16_t>(items[0])),
                                        static_cast<double>(static_cast<std::int16_t>(items[1])),
                                        static_cast<double>(static_cast<std::uint16_t>(items[2])),
                                        static_cast<double>(static_cast<std::uint16_t>(items[3]))};
      const auto shadow = frame_extents(std::span(items).subspan(items.size() - 4));
      if (const auto outline = window_outline(client, frame, shadow, ROOT_W, ROOT_H)) {
        require(outline->w >= MIN_WINDOW_SIZE && outline->h >= MIN_WINDOW_SIZE, "big enough to carry snow");
        require(outline->x >= -ROOT_W && outline->y >= -ROOT_H && outline->x + outline->w <= 2 * ROOT_W &&
                    outline->y + outline->h <= 2 * ROOT_H,
                "an outline stays within a screen of the screen");
        require(outline->x < ROOT_W && outline->y < ROOT_H && outline->x + outline->w > 0 && outline->y + outline->h > 0,
                "an outline reaches into the screen");
      }
      if (const auto monitor = usable_monitor(client, ROOT_W, ROOT_H)) {
        require(inside_screen(*monitor), "a monitor is a part of the screen");
        require(monitor->w >= 1.0 && monitor->h >= 1.0, "a monitor is never empty");
      }
    }
    if (!items.empty()) {
      const auto current = items.size() > 1 ? std::optional(items[1]) : std::nullopt;
      if (items[0] == ALL_DESKTOPS) require(shows_on_desktop(items[0], current), "every desktop holds it");
    }
  }

  const double scale = scale_for_dpi(xft_dpi(nivora::fuzz::as_text(data, size)));
  require(std::isfinite(scale) && scale >= MIN_SCALE && scale <= MAX_SCALE, "the scale stays in range");
  // The same bytes as a settings daemon's XSETTINGS.
  const auto settings = xsettings_dpi({data, size});
  if (settings.ok() && settings.value()) {
    require(*settings.value() > 0.0, "a DPI is positive");
    const double settings_scale = scale_for_dpi(settings.value());
    require(settings_scale >= MIN_SCALE && settings_scale <= MAX_SCALE, "the settings' scale stays in range");
  }
  return 0;
}
