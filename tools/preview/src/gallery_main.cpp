// nivora-gallery: one contact sheet of every effect on the program's real layout.
// Rows: frost, aurora, dandelions, tide, mist. Columns: the 1× screen after 10 s,
// 60 s and 5 min, then the 2× screen at the same moments.
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "contact_sheet.h"
#include "gallery.h"
#include "nivora/log.h"
#include "png_writer.h"

namespace {

using namespace nivora;

// Thumbnails are the 1× screen shrunk by 3 (the 2× screen by 6): 455 × 256.
constexpr std::uint32_t THUMB_SHRINK_1X = 3;
constexpr std::uint32_t SHEET_GAP = 6;

int exit_with(const std::string& text) {
  std::fprintf(stderr, "nivora-gallery: %s\n", text.c_str());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  if (args.size() != 1 || args[0].empty() || args[0][0] == '-') {
    std::fputs("usage: nivora-gallery OUT.png\n"
               "Plays every effect on a 1x and a 2x screen with a bottom taskbar and writes one\n"
               "contact sheet: rows frost, aurora, dandelions, tide, mist; columns 1x after 10 s,\n"
               "60 s and 5 min, then 2x at the same moments.\n",
               stderr);
    return 2;
  }
  log::install(log::Filter::from_environment(),
               log::Destination::standard_error(log::colour_choice_from_environment()));
  const std::string out = args[0];
  const auto parent = std::filesystem::path(out).parent_path();
  std::error_code ec;
  if (!parent.empty()) std::filesystem::create_directories(parent, ec);
  if (ec) return exit_with("cannot create " + parent.string() + ": " + ec.message());

  auto studio = preview::Studio::open();
  if (!studio.ok()) return exit_with(studio.error());
  const preview::GalleryScreen& first = preview::GALLERY_SCREENS[0];
  const std::uint32_t tile_w = first.width / THUMB_SHRINK_1X;
  const std::uint32_t tile_h = first.height / THUMB_SHRINK_1X;
  const auto columns = static_cast<std::uint32_t>(preview::GALLERY_SCREENS.size() * preview::GALLERY_MOMENTS.size());
  preview::ContactSheet sheet(columns, static_cast<std::uint32_t>(preview::GALLERY_EFFECTS.size()), tile_w, tile_h,
                              SHEET_GAP);

  for (std::uint32_t row = 0; row < preview::GALLERY_EFFECTS.size(); ++row) {
    const EffectKind effect = preview::GALLERY_EFFECTS[row];
    for (std::uint32_t s = 0; s < preview::GALLERY_SCREENS.size(); ++s) {
      const preview::GalleryScreen& screen = preview::GALLERY_SCREENS[s];
      std::uint32_t column = s * static_cast<std::uint32_t>(preview::GALLERY_MOMENTS.size());
      const Status shot = preview::shoot_effect(
          *studio.value(), effect, screen, preview::GALLERY_MOMENTS, [&](const preview::Shot& taken) -> Status {
            const std::uint32_t factor = THUMB_SHRINK_1X * screen.width / first.width;
            sheet.place(column++, row, preview::shrink(taken.seen, factor));
            std::printf("%-10s %s %5.0f s  floor at y = %.0f\n", std::string(effect_id(effect)).c_str(), screen.name,
                        taken.seconds, static_cast<double>(taken.scene.height));
            return Done{};
          });
      if (!shot.ok()) return exit_with(shot.error());
    }
  }
  const preview::Picture& picture = sheet.picture();
  if (Status saved = preview::write_png(out, picture.width, picture.height, preview::PngKind::rgb, picture.rgb);
      !saved.ok())
    return exit_with(saved.error());
  std::printf("contact sheet written to %s\n", out.c_str());
  return 0;
}
