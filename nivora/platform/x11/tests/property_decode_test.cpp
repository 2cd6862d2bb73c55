/*
 * Tests the decoders that turn raw X11 property bytes, X resource text and XSettings data into
 * checked values, with no server involved. Inputs are built in memory, by bytes_of for format-32
 * lists and the Settings builder for XSettings, then passed straight to each decoder. Most tests
 * are tables of named cases, and the name is streamed into every failure message. Hostile sizes,
 * lengths and numbers must end in an invalid_input error, an empty optional, a default or a
 * clamped value, and never in a read beyond the given bytes.
 */
#include "nivora/platform/x11/property_decode.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <optional>
#include <string_view>

#include "nivora/platform/x11/geometry.h"
#include "xsettings_builder.h"

namespace nivora::platform::x11 {
namespace {

// CARDINAL is the type every format-32 case asks for; STRING serves only as a mismatching type.
constexpr std::uint32_t CARDINAL = 6;  // the predefined atoms' numbers
constexpr std::uint32_t STRING = 31;

// Lays each value out as four bytes in the machine's own order. The copy is skipped for no items,
// so memcpy is never passed the data pointer of an empty vector.
std::vector<std::uint8_t> bytes_of(const std::vector<std::uint32_t>& items) {
  std::vector<std::uint8_t> bytes(items.size() * 4);
  if (!items.empty()) std::memcpy(bytes.data(), items.data(), bytes.size());
  return bytes;
}

TEST(PropertyDecoding, Format32ItemsAreUnsignedAndMalformedOnesFail) {
  const auto four = bytes_of({1, 0xFFFFFFFFu, 0x7FFFFFFFu, 0x80000000u});
  struct Case {
    const char* name;
    RawProperty raw;
    bool ok;
    std::vector<std::uint32_t> items;
  };
  // An absent property (type 0, format 0) decodes as an empty list, not as an error. Seven bytes
  // hold one whole item plus three leftover bytes, and that leftover fails the whole property.
  const std::vector<Case> cases = {
      {"absent", {0, 0, {}}, true, {}},
      {"high bit set stays a large positive number", {CARDINAL, 32, four}, true, {1, 0xFFFFFFFFu, 0x7FFFFFFFu, 0x80000000u}},
      {"wrong type", {STRING, 32, four}, false, {}},
      {"8-bit format", {CARDINAL, 8, four}, false, {}},
      {"16-bit format", {CARDINAL, 16, four}, false, {}},
      {"length not a whole item", {CARDINAL, 32, std::span(four).first(7)}, false, {}},
      {"present but empty", {CARDINAL, 32, {}}, true, {}},
  };
  for (const Case& c : cases) {
    const auto decoded = decode_format32(c.raw, CARDINAL);
    // ASSERT stops the case when success or failure is wrong, so value() or code() is only read on
    // the alternative that is actually held.
    ASSERT_EQ(decoded.ok(), c.ok) << c.name;
    if (c.ok) {
      EXPECT_EQ(decoded.value(), c.items) << c.name;
    } else {
      EXPECT_EQ(decoded.code(), ErrorCode::invalid_input) << c.name;
    }
  }
}

// MAX_FRAME_EXTENT itself is accepted; anything past it on any side fails, as does any count other
// than four.
TEST(PropertyDecoding, FrameExtentsTakeOnlyFourSaneWidths) {
  EXPECT_TRUE(frame_extents(std::vector<std::uint32_t>{2, 2, 24, 2}));
  EXPECT_TRUE(frame_extents(std::vector<std::uint32_t>{0, 0, 0, MAX_FRAME_EXTENT}));
  for (const auto& garbage : std::vector<std::vector<std::uint32_t>>{
           {2, 0xFFFFFFFFu, 24, 2}, {2, 0x7FFFFFFFu, 24, 0x7FFFFFFFu}, {2, 2, 24}, {2, 2, 24, 2, 2}, {}}) {
    EXPECT_FALSE(frame_extents(garbage)) << garbage.size() << " items";
  }
}

// ALL_DESKTOPS matches whatever desktop is current. When either side is unknown, the window counts
// as shown rather than hidden.
TEST(PropertyDecoding, WindowsOnEveryDesktopShowOnTheCurrentOne) {
  EXPECT_TRUE(shows_on_desktop(ALL_DESKTOPS, 0u));
  EXPECT_TRUE(shows_on_desktop(ALL_DESKTOPS, 3u));
  EXPECT_TRUE(shows_on_desktop(2u, 2u));
  EXPECT_FALSE(shows_on_desktop(2u, 0u));
  EXPECT_FALSE(shows_on_desktop(12345u, 0u));
  EXPECT_TRUE(shows_on_desktop(std::nullopt, 0u)) << "a window the manager has not placed yet";
  EXPECT_TRUE(shows_on_desktop(1u, std::nullopt)) << "a manager without desktops";
}

TEST(PropertyDecoding, WindowOutlinesStayOnAndNearTheScreen) {
  constexpr double W = 1920;
  constexpr double H = 1080;
  const FrameExtents frame{2, 2, 24, 2};
  struct Case {
    const char* name;
    app::RectF64 client;
    std::optional<FrameExtents> frame;
    std::optional<FrameExtents> shadow;
    std::optional<app::RectF64> outline;
  };
  // For the framed window, the extents are read as left 2, right 2, top 24, bottom 2. So x is
  // 100-2=98, y is 124-24=100, w is 300+2+2=304 and h is 200+24+2=226. A shadow is subtracted
  // instead: 100+20=120 and 340-40=300. A window starting at y=1080 lies wholly below a 1080-high
  // screen.
  const std::vector<Case> cases = {
      {"framed window", {100, 124, 300, 200}, frame, std::nullopt, app::RectF64{98, 100, 304, 226}},
      {"shadow taken off", {100, 100, 340, 240}, std::nullopt, FrameExtents{20, 20, 20, 20},
       app::RectF64{120, 120, 300, 200}},
      {"shadow wider than the window", {100, 100, 300, 200}, std::nullopt, FrameExtents{400, 400, 400, 400},
       std::nullopt},
      {"narrower than the minimum", {100, 100, 30, 300}, std::nullopt, std::nullopt, std::nullopt},
      {"left of the screen", {-500, 100, 300, 200}, std::nullopt, std::nullopt, std::nullopt},
      {"below the screen", {100, 1080, 300, 200}, std::nullopt, std::nullopt, std::nullopt},
      {"huge window pulled in to a screen beyond each edge", {-100000, -100000, 400000, 400000}, std::nullopt,
       std::nullopt, app::RectF64{-W, -H, 3 * W, 3 * H}},
      {"partly above the screen keeps its top edge", {500, -50, 300, 200}, std::nullopt, std::nullopt,
       app::RectF64{500, -50, 300, 200}},
  };
  for (const Case& c : cases) {
    const auto got = window_outline(c.client, c.frame, c.shadow, W, H);
    ASSERT_EQ(got.has_value(), c.outline.has_value()) << c.name;
    if (!got) continue;
    EXPECT_DOUBLE_EQ(got->x, c.outline->x) << c.name;
    EXPECT_DOUBLE_EQ(got->y, c.outline->y) << c.name;
    EXPECT_DOUBLE_EQ(got->w, c.outline->w) << c.name;
    EXPECT_DOUBLE_EQ(got->h, c.outline->h) << c.name;
  }
}

// The expected scales go as dpi/96: 144 gives 1.5 and 192 gives 2.0. Text that is missing,
// negative, NaN, infinite or not a number falls back to 1.0, while readable extremes clamp to
// MIN_SCALE or MAX_SCALE.
TEST(PropertyDecoding, TheScaleStaysSaneWhateverXftDpiSays) {
  struct Case {
    const char* resources;
    double scale;
  };
  const std::vector<Case> cases = {
      {"Xft.dpi:\t144\n", 1.5},
      {"Xft.antialias:\t1\nXft.dpi:\t192\nXft.hinting:\t1\n", 2.0},
      {"", 1.0},
      {"Xft.dpi:\t1e300\n", MAX_SCALE},
      {"Xft.dpi:\t1e9\n", MAX_SCALE},
      {"Xft.dpi:\t1\n", MIN_SCALE},
      {"Xft.dpi:\tnan\n", 1.0},
      {"Xft.dpi:\tinf\n", 1.0},
      {"Xft.dpi:\t-96\n", 1.0},
      {"Xft.dpi:\tninety-six\n", 1.0},
      {"Xft.dpi:", 1.0},
  };
  for (const Case& c : cases) EXPECT_DOUBLE_EQ(scale_for_dpi(xft_dpi(c.resources)), c.scale) << c.resources;
}

TEST(PropertyDecoding, XSettingsGiveTheDpiInEitherByteOrder) {
  struct Case {
    const char* name;
    std::vector<std::uint8_t> bytes;
    std::optional<double> dpi;
  };
  // Every case is built once per byte order. Xft/DPI is stored in 1024ths, so 147*1024+512 reads
  // as 147.5. Values of -1 or 0, a text value and the name Xft/DPIX all mean no DPI.
  for (const bool big : {false, true}) {
    const std::vector<Case> cases = {
        {"among other settings",
         Settings(big).text("Net/ThemeName", "Adwaita").color("Gtk/Color").integer("Xft/DPI", 144 * 1024).integer(
             "Xft/Hinting", 1).bytes(),
         144.0},
        {"fractional", Settings(big).integer("Xft/DPI", 147 * 1024 + 512).bytes(), 147.5},
        {"the last one counts", Settings(big).integer("Xft/DPI", 96 * 1024).integer("Xft/DPI", 192 * 1024).bytes(), 192.0},
        {"absent", Settings(big).integer("Xft/Antialias", 1).bytes(), std::nullopt},
        {"no settings at all", Settings(big).bytes(), std::nullopt},
        {"the daemon's default (-1)", Settings(big).integer("Xft/DPI", -1).bytes(), std::nullopt},
        {"zero", Settings(big).integer("Xft/DPI", 0).bytes(), std::nullopt},
        {"as text", Settings(big).text("Xft/DPI", "144").bytes(), std::nullopt},
        {"a longer name", Settings(big).integer("Xft/DPIX", 144 * 1024).bytes(), std::nullopt},
    };
    for (const Case& c : cases) {
      const auto got = xsettings_dpi(c.bytes);
      // A property without a usable DPI still decodes successfully; the absence shows as an empty
      // value, not as an error.
      ASSERT_TRUE(got.ok()) << c.name << (big ? " (big-endian): " : ": ") << got.error();
      EXPECT_EQ(got.value(), c.dpi) << c.name << (big ? " (big-endian)" : "");
    }
  }
}

TEST(PropertyDecoding, MalformedXSettingsAreRefusedWithoutReadingPastTheEnd) {
  const std::vector<std::uint8_t> whole =
      Settings(false).text("Net/ThemeName", "Adwaita").color("Gtk/Color").integer("Xft/DPI", 144 * 1024).bytes();
  // Every truncation of a valid property, whatever length it stops at.
  for (std::size_t size = 0; size < whole.size(); ++size) {
    const auto got = xsettings_dpi(std::span(whole).first(size));
    EXPECT_FALSE(got.ok()) << "cut at " << size;
  }
  struct Case {
    const char* name;
    std::vector<std::uint8_t> bytes;
  };
  // Byte 0 holds the byte order, and only 0 or 1 is accepted.
  std::vector<std::uint8_t> unknown_order = whole;
  unknown_order[0] = 2;
  // The header is 12 bytes, so byte 12 is the first setting's type.
  std::vector<std::uint8_t> unknown_type = Settings(false).integer("Xft/DPI", 96 * 1024).bytes();
  unknown_type[12] = 7;
  // Bytes 14 and 15 are the name's length; in this little-endian data they become 65535, far past
  // the end of the buffer.
  std::vector<std::uint8_t> long_name = Settings(false).integer("Xft/DPI", 96 * 1024).bytes();
  long_name[14] = 0xFF, long_name[15] = 0xFF;
  // Here 12 header bytes, 4 setting bytes, "Net/ThemeName" padded to 16, and a 4-byte serial put
  // the text length at offset 36.
  std::vector<std::uint8_t> long_text = Settings(false).text("Net/ThemeName", "Adwaita").bytes();
  std::fill_n(long_text.begin() + 36, 4, 0xFF);  // the text's length: 2^32 - 1
  const std::vector<Case> cases = {
      {"a byte order that is neither", unknown_order},
      {"an unknown value type", unknown_type},
      {"a name longer than the data", long_name},
      {"a text length of 4 GiB", long_text},
      {"four billion settings declared, one present", Settings(false, 0xFFFFFFFFu).integer("Xft/DPI", 1024).bytes()},
  };
  for (const Case& c : cases) {
    const auto got = xsettings_dpi(c.bytes);
    ASSERT_FALSE(got.ok()) << c.name;
    EXPECT_EQ(got.code(), ErrorCode::invalid_input) << c.name;
  }
}

TEST(PropertyDecoding, MonitorsAreTheirPartOfTheScreenAndFitALayer) {
  struct Case {
    const char* name;
    app::RectF64 monitor;
    double root_w;
    double root_h;
    std::optional<app::RectF64> usable;
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // A monitor is cut to the root window: x of -100 with width 1000 becomes x 0, width 900. It is
  // then capped at MAX_MONITOR_EDGE on each side. Empty, NaN or fully off-screen rectangles give
  // nothing.
  const std::vector<Case> cases = {
      {"ordinary", {1920, 0, 3840, 2160}, 5760, 2160, app::RectF64{1920, 0, 3840, 2160}},
      {"declared far larger than the screen", {0, 0, 32767, 32767}, 1920, 1080, app::RectF64{0, 0, 1920, 1080}},
      {"on a screen larger than a layer can be", {0, 0, 32767, 32767}, 32767, 32767,
       app::RectF64{0, 0, MAX_MONITOR_EDGE, MAX_MONITOR_EDGE}},
      {"partly left of the screen", {-100, 0, 1000, 800}, 1920, 1080, app::RectF64{0, 0, 900, 800}},
      {"off the screen", {2000, 0, 1000, 800}, 1920, 1080, std::nullopt},
      {"empty", {0, 0, 0, 1080}, 1920, 1080, std::nullopt},
      {"not a number", {nan, 0, 100, 100}, 1920, 1080, std::nullopt},
  };
  for (const Case& c : cases) {
    const auto got = usable_monitor(c.monitor, c.root_w, c.root_h);
    ASSERT_EQ(got.has_value(), c.usable.has_value()) << c.name;
    if (!got) continue;
    EXPECT_DOUBLE_EQ(got->x, c.usable->x) << c.name;
    EXPECT_DOUBLE_EQ(got->y, c.usable->y) << c.name;
    EXPECT_DOUBLE_EQ(got->w, c.usable->w) << c.name;
    EXPECT_DOUBLE_EQ(got->h, c.usable->h) << c.name;
  }
}

TEST(PropertyDecoding, DockStrutsOfAnySizeReserveAtMostTheScreen) {
  constexpr double W = 1920;
  constexpr double H = 1080;
  // These cover the 12-item and 4-item strut lengths with all-ones and high-bit values. Only the
  // bounds of the returned areas are checked, so a strut that yields no area passes without any
  // check.
  const std::vector<std::vector<std::uint32_t>> struts = {
      std::vector<std::uint32_t>(12, 0xFFFFFFFFu),
      {0x80000000u, 0, 0xFFFFFF00u, 0, 0, 100, 0, 0, 0, 0, 0, 0},
      {0, 0, 0, 0x7FFFFFFFu},
  };
  for (const auto& strut : struts) {
    for (const app::RectF64& area : strut_areas(strut, W, H)) {
      EXPECT_GE(area.x, 0);
      EXPECT_GE(area.y, 0);
      EXPECT_LE(area.x + area.w, W);
      EXPECT_LE(area.y + area.h, H);
    }
  }
}

}  // namespace
}  // namespace nivora::platform::x11
