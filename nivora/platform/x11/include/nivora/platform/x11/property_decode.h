// Decoding what other programs publish on their windows and on the root window.
// Every value here is written by some other client and may be of the wrong type,
// format or length, negative, huge or missing; the decoders turn it into sane
// numbers for this program or report why not, and never trust a size from it.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "nivora/app/platform.h"
#include "nivora/base/result.h"

namespace nivora::platform::x11 {

// The largest frame or shadow a window manager or toolkit draws around a window;
// anything thicker is garbage.
inline constexpr std::uint32_t MAX_FRAME_EXTENT = 512;
// Windows smaller than this in either direction carry no snow.
inline constexpr double MIN_WINDOW_SIZE = 40.0;
// The desktop scale stays in this range whatever Xft.dpi says.
inline constexpr double MIN_SCALE = 0.5;
inline constexpr double MAX_SCALE = 8.0;
// The largest layer edge: 8K displays fit, and a layer of this size still fits the
// texture limits and memory of every GPU the program runs on.
inline constexpr double MAX_MONITOR_EDGE = 8192.0;
// _NET_WM_DESKTOP of a window shown on every desktop.
inline constexpr std::uint32_t ALL_DESKTOPS = 0xFFFFFFFFu;

// A property as the server returned it: its actual type and format and the raw items.
struct RawProperty {
  std::uint32_t type = 0;  // 0 (None) when the window has no such property
  std::uint8_t format = 0;
  std::span<const std::uint8_t> bytes;
};

// Format-32 items (cardinals, atoms, windows) as unsigned 32-bit numbers. An absent
// property is an empty list; a wrong type, format or length is an invalid_input error.
nivora::Result<std::vector<std::uint32_t>> decode_format32(const RawProperty& property, std::uint32_t wanted_type);

// Left, right, top and bottom widths of _NET_FRAME_EXTENTS or _GTK_FRAME_EXTENTS;
// nothing unless there are four of them, each at most MAX_FRAME_EXTENT.
struct FrameExtents {
  double left = 0.0;
  double right = 0.0;
  double top = 0.0;
  double bottom = 0.0;
};
std::optional<FrameExtents> frame_extents(std::span<const std::uint32_t> values);

// Whether a window on `window_desktop` shows on `current` (either may be unknown).
bool shows_on_desktop(std::optional<std::uint32_t> window_desktop, std::optional<std::uint32_t> current);

// The outline of a window in root coordinates: its client area grown by the manager's
// frame and shrunk by the toolkit's shadow. Nothing when it is smaller than
// MIN_WINDOW_SIZE or does not reach into the screen; edges far off the screen are pulled
// in to one screen size beyond it, so no size derived from it is ever unbounded.
std::optional<app::RectF64> window_outline(const app::RectF64& client, const std::optional<FrameExtents>& frame,
                                           const std::optional<FrameExtents>& shadow, double root_width,
                                           double root_height);

// "Xft.dpi" from the text of the RESOURCE_MANAGER property; nothing when absent or not
// a positive finite number.
std::optional<double> xft_dpi(std::string_view resources);
// "Xft/DPI" from the _XSETTINGS_SETTINGS property of the XSETTINGS manager (the
// settings daemon of GNOME, XFCE, MATE and others), in dots per inch. Nothing when the
// settings hold no such integer; an invalid_input error when they are malformed
// (truncated, lengths past the end, an unknown byte order or value type).
nivora::Result<std::optional<double>> xsettings_dpi(std::span<const std::uint8_t> settings);
// The desktop scale for a DPI (96 is 1), within MIN_SCALE..MAX_SCALE.
double scale_for_dpi(std::optional<double> dpi);

// The part of a monitor that lies on the screen (any client may declare monitors of
// any size), at most MAX_MONITOR_EDGE on each side; nothing when that is empty.
std::optional<app::RectF64> usable_monitor(const app::RectF64& monitor, double root_width, double root_height);

}  // namespace nivora::platform::x11
