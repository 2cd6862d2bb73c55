#include "options.h"

#include <charconv>
#include <cmath>
#include <string_view>

namespace nivora::preview {
namespace {

template <typename T>
bool parse_number(std::string_view text, T& value) {
  const char* end = text.data() + text.size();
  auto [ptr, ec] = std::from_chars(text.data(), end, value);
  return ec == std::errc{} && ptr == end;
}

}  // namespace

const char* const USAGE =
    "usage: nivora-preview [--effect frost|aurora|dandelions|tide|mist] [--width PX] [--height PX]\n"
    "                      [--scale F] [--seconds S] [--every N] [--out DIR] [--raw] [--seed N]\n"
    "                      [--intensity 0..1] [--layout bottom|top|none]\n"
    "Renders the effect headless over a scripted desktop and writes PNG frames to DIR.\n"
    "--layout puts the taskbar at the bottom (the layer's floor is its top edge, as in the\n"
    "program), at the top, or nowhere; --scale 2 makes it a 2x screen.\n";

nivora::Result<Options> parse_options(const std::vector<std::string>& args) {
  Options o;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& name = args[i];
    if (name == "--raw") {
      o.raw = true;
      continue;
    }
    if (name == "--help" || name == "-h") {
      o.help = true;
      continue;
    }
    if (i + 1 >= args.size()) return nivora::Error{"option " + name + " needs a value"};
    const std::string& value = args[++i];
    const auto bad = [&] { return nivora::Error{"invalid value for " + name + ": " + value}; };
    if (name == "--effect") {
      const auto kind = parse_effect_id(value);
      if (!kind) return bad();
      o.effect = *kind;
    } else if (name == "--width" || name == "--height") {
      std::uint32_t pixels = 0;
      if (!parse_number(value, pixels) || pixels == 0 || pixels > 8192) return bad();
      (name == "--width" ? o.width : o.height) = pixels;
    } else if (name == "--scale") {
      if (!parse_number(value, o.scale) || !std::isfinite(o.scale) || o.scale < 0.5f || o.scale > 4.0f)
        return bad();
    } else if (name == "--seconds") {
      if (!parse_number(value, o.seconds) || !std::isfinite(o.seconds) || o.seconds <= 0.0f ||
          o.seconds > 3600.0f)
        return bad();
    } else if (name == "--every") {
      if (!parse_number(value, o.every) || o.every == 0) return bad();
    } else if (name == "--out") {
      if (value.empty()) return bad();
      o.out_dir = value;
    } else if (name == "--seed") {
      if (!parse_number(value, o.seed)) return bad();
    } else if (name == "--layout") {
      if (!parse_taskbar_layout(value, o.layout)) return bad();
    } else if (name == "--intensity") {
      if (!parse_number(value, o.intensity) || !(o.intensity >= 0.0f && o.intensity <= 1.0f))
        return bad();
    } else {
      return nivora::Error{"unknown option " + name};
    }
  }
  return o;
}

}  // namespace nivora::preview
