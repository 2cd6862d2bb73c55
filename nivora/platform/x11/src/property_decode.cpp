/*
 * Turns raw X property bytes and resource text into checked values: format-32 item lists, frame
 * extents, a window's visible outline, whether it shows on the current desktop, and a display
 * scale read from Xft.dpi or XSETTINGS. Each function works only on what it is passed, so callers
 * fetch replies elsewhere and hand the bytes in. Bad input gives nothing or a failed Result. The
 * XSETTINGS parser walks its buffer with a cursor that checks every read against the bytes left,
 * and scale_for_dpi turns whatever DPI was found into a clamped scale factor.
 */
#include "nivora/platform/x11/property_decode.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

namespace nivora::platform::x11 {
namespace {

constexpr double BASE_DPI = 96.0;
constexpr std::size_t ITEM_BYTES = 4;

}  // namespace

// A type of 0 is what the server reports for a missing property, so it gives an empty list, not an
// error. Otherwise the type, the format and the length must all fit: 12 bytes of format 32 give
// three items, while 10 bytes fail because 10 % 4 is 2.
nivora::Result<std::vector<std::uint32_t>> decode_format32(const RawProperty& property, std::uint32_t wanted_type) {
  if (property.type == 0) return std::vector<std::uint32_t>{};
  if (property.type != wanted_type) return nivora::fail("tipo errado", ErrorCode::invalid_input);
  if (property.format != 32) return nivora::fail("formato errado", ErrorCode::invalid_input);
  if (property.bytes.size() % ITEM_BYTES != 0) return nivora::fail("comprimento errado", ErrorCode::invalid_input);
  std::vector<std::uint32_t> items(property.bytes.size() / ITEM_BYTES);
  // The server sends the items in this client's byte order.
  if (!items.empty()) std::memcpy(items.data(), property.bytes.data(), property.bytes.size());
  return items;
}

// Needs exactly four items, each at most MAX_FRAME_EXTENT. A three-item or oversized list gives
// nothing, and the caller then works with the client rectangle alone. The items go into
// FrameExtents in the order they arrive.
std::optional<FrameExtents> frame_extents(std::span<const std::uint32_t> v) {
  if (v.size() != 4) return std::nullopt;
  if (std::any_of(v.begin(), v.end(), [](std::uint32_t e) { return e > MAX_FRAME_EXTENT; })) return std::nullopt;
  return FrameExtents{static_cast<double>(v[0]), static_cast<double>(v[1]), static_cast<double>(v[2]),
                      static_cast<double>(v[3])};
}

// Shown when either desktop is unknown or the window is on all desktops. A window on desktop 2
// shows while 2 is current and not while 0 is; a window without a desktop always shows.
bool shows_on_desktop(std::optional<std::uint32_t> window_desktop, std::optional<std::uint32_t> current) {
  if (!window_desktop || !current || *window_desktop == ALL_DESKTOPS) return true;
  return *window_desktop == *current;
}

// The frame extents push each edge outward and the shadow extents pull it back in. For example, a
// client at 100,100 of 400x300 with a frame of left 5, top 30, right 5 and bottom 5 gives edges
// 95, 70, 505 and 405.
std::optional<app::RectF64> window_outline(const app::RectF64& client, const std::optional<FrameExtents>& frame,
                                           const std::optional<FrameExtents>& shadow, double root_width,
                                           double root_height) {
  double left = client.x;
  double top = client.y;
  double right = client.x + client.w;
  double bottom = client.y + client.h;
  if (frame) {
    left -= frame->left;
    top -= frame->top;
    right += frame->right;
    bottom += frame->bottom;
  }
  if (shadow) {
    left += shadow->left;
    top += shadow->top;
    right -= shadow->right;
    bottom -= shadow->bottom;
  }
  // Negated so that a NaN width or height fails as well. A window narrower or shorter than
  // MIN_WINDOW_SIZE is dropped.
  if (!(right - left >= MIN_WINDOW_SIZE && bottom - top >= MIN_WINDOW_SIZE)) return std::nullopt;
  // An edge lying exactly on the screen border counts as off the screen.
  if (right <= 0.0 || bottom <= 0.0 || left >= root_width || top >= root_height) return std::nullopt;
  // A window reaching past the screen keeps its edges near it (snow sits on an edge
  // that is just off the top), but not a size the desktop cannot have.
  left = std::max(left, -root_width);
  // For example, on a root 1920 wide a left edge at -5000 becomes -1920.
  top = std::max(top, -root_height);
  right = std::min(right, 2.0 * root_width);
  bottom = std::min(bottom, 2.0 * root_height);
  return app::RectF64{left, top, right - left, bottom - top};
}

// Reads the resources line by line. The first line that starts exactly with the key and holds a
// positive, finite number wins. A line whose value does not parse is skipped, so a later line can
// still match. strtod skips leading blanks, so a tab before the number is accepted.
std::optional<double> xft_dpi(std::string_view resources) {
  constexpr std::string_view key = "Xft.dpi:";
  while (!resources.empty()) {
    const std::size_t end = resources.find('\n');
    const std::string_view line = resources.substr(0, end);
    // Without a newline, the rest is the last line and the loop ends after it.
    resources = end == std::string_view::npos ? std::string_view{} : resources.substr(end + 1);
    if (!line.starts_with(key)) continue;
    // Copied so that strtod gets a NUL-terminated buffer, which the string_view does not
    // guarantee.
    const std::string value(line.substr(key.size()));
    char* parsed_end = nullptr;
    const double dpi = std::strtod(value.c_str(), &parsed_end);
    if (parsed_end != value.c_str() && dpi > 0.0 && std::isfinite(dpi)) return dpi;
  }
  return std::nullopt;
}

namespace {

// Reads the XSETTINGS layout: every length comes from another client, so every read is
// checked against what is left.
class SettingsReader {
public:
  // at_ never passes bytes_.size(), so bytes_.size() - at_ cannot underflow. Each check compares
  // against that remainder instead of computing at_ + count, which could wrap.
  SettingsReader(std::span<const std::uint8_t> bytes, bool big_endian) : bytes_(bytes), big_endian_(big_endian) {}

  bool skip(std::size_t count) {
    if (count > bytes_.size() - at_) return false;
    at_ += count;
    return true;
  }
  // Skips a length and the padding that rounds it up to four bytes.
  bool skip_padded(std::uint32_t count) {
    // Worked in 64 bits so a count near 2^32 cannot wrap when 3 is added. A count of 5 becomes 8,
    // and 8 stays 8.
    const std::uint64_t padded = (std::uint64_t{count} + 3) / 4 * 4;
    return padded <= bytes_.size() - at_ && skip(static_cast<std::size_t>(padded));
  }
  // Reads `width` bytes in the buffer's byte order. Little-endian bytes 01 02 with width 2 are
  // read index 1 first and give 0x0201.
  std::optional<std::uint32_t> number(std::size_t width) {
    if (width > bytes_.size() - at_) return std::nullopt;
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < width; ++i) {
      const std::uint32_t byte = bytes_[at_ + (big_endian_ ? i : width - 1 - i)];
      value = (value << 8) | byte;
    }
    at_ += width;
    return value;
  }
  // Does not move the cursor; the caller follows with skip_padded. The view is cut to what is
  // left, so a short buffer gives a short name and the skip after it then fails.
  std::string_view text(std::size_t length) const {
    return {reinterpret_cast<const char*>(bytes_.data() + at_), std::min(length, bytes_.size() - at_)};
  }

private:
  std::span<const std::uint8_t> bytes_;
  bool big_endian_;
  std::size_t at_ = 0;
};

enum SettingType : std::uint8_t { SETTING_INTEGER = 0, SETTING_STRING = 1, SETTING_COLOR = 2 };
// Xft/DPI is stored in 1024ths of a dot per inch.
constexpr double XSETTINGS_DPI_UNIT = 1024.0;
constexpr std::string_view XSETTINGS_DPI_NAME = "Xft/DPI";

}  // namespace

// The layout is a byte-order byte, padding, a serial and a count, then the settings. A missing or
// non-positive Xft/DPI gives an empty optional, while a malformed buffer fails. A later Xft/DPI
// entry overrides an earlier one.
nivora::Result<std::optional<double>> xsettings_dpi(std::span<const std::uint8_t> settings) {
  auto malformed = [](const char* why) { return nivora::fail(std::string("XSETTINGS: ") + why, ErrorCode::invalid_input); };
  if (settings.empty()) return malformed("vazio");
  // 0 means little-endian and 1 big-endian; any other value is rejected.
  if (settings[0] > 1) return malformed("ordem de bytes desconhecida");
  SettingsReader in(settings, settings[0] == 1);
  // skip(4) covers the byte-order byte and its three padding bytes.
  if (!in.skip(4) || !in.number(4)) return malformed("cabeçalho truncado");  // byte order, padding, serial
  const auto count = in.number(4);
  if (!count) return malformed("cabeçalho truncado");
  std::optional<double> dpi;
  // Each setting takes at least 12 bytes, so a count beyond the data ends at the first
  // truncated one, never in a long loop.
  for (std::uint32_t i = 0; i < *count; ++i) {
    const auto type = in.number(1);
    // Each setting starts with a type byte, one unused byte and a 16-bit name length.
    const auto name_length = type && in.skip(1) ? in.number(2) : std::nullopt;
    if (!name_length) return malformed("definição truncada");
    const std::string_view name = in.text(*name_length);
    if (!in.skip_padded(*name_length) || !in.number(4)) return malformed("nome truncado");  // then its serial
    switch (*type) {
      case SETTING_INTEGER: {
        const auto value = in.number(4);
        if (!value) return malformed("inteiro truncado");
        if (name == XSETTINGS_DPI_NAME) {
          // Read as signed so that a negative value stays negative and is rejected. For example,
          // 98304 / 1024 gives 96.
          const double read = static_cast<std::int32_t>(*value) / XSETTINGS_DPI_UNIT;
          dpi = read > 0.0 ? std::optional<double>(read) : std::nullopt;
        }
        break;
      }
      case SETTING_STRING: {
        const auto length = in.number(4);
        if (!length || !in.skip_padded(*length)) return malformed("texto truncado");
        break;
      }
      case SETTING_COLOR:
        // A color value takes eight bytes, and they are skipped whole.
        if (!in.skip(8)) return malformed("cor truncada");
        break;
      default: return malformed("tipo de valor desconhecido");
    }
  }
  return dpi;
}

// For example, 144 dpi gives 1.5, clamped to MIN_SCALE..MAX_SCALE. With no DPI, or a non-finite
// one, the scale is 1.0.
double scale_for_dpi(std::optional<double> dpi) {
  if (!dpi || !std::isfinite(*dpi)) return 1.0;
  return std::clamp(*dpi / BASE_DPI, MIN_SCALE, MAX_SCALE);
}

// Cuts the monitor to the root window. A 1920x1080 monitor at -100,0 on a 1920x1080 root gives 0,0
// with a size of 1820x1080. Each side is then capped at MAX_MONITOR_EDGE.
std::optional<app::RectF64> usable_monitor(const app::RectF64& m, double root_width, double root_height) {
  const double left = std::max(m.x, 0.0);
  const double top = std::max(m.y, 0.0);
  const double right = std::min(m.x + m.w, root_width);
  const double bottom = std::min(m.y + m.h, root_height);
  // Written so that NaN fails too.
  if (!(right - left >= 1.0 && bottom - top >= 1.0)) return std::nullopt;
  return app::RectF64{left, top, std::min(right - left, MAX_MONITOR_EDGE), std::min(bottom - top, MAX_MONITOR_EDGE)};
}

}  // namespace nivora::platform::x11
