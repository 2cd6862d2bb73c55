// The icon's pictures for the XEmbed tray, drawn once per size and kept on the X server:
// showing the icon again (at every Expose) is one composite there, whatever its size,
// and a tray that docks it again and again gets the kept picture.
#pragma once

// Before Xlib, whose Status macro would rename nivora::Status.
#include "nivora/base/result.h"
#include "nivora/platform/x11/connection.h"

#include <memory>
#include <vector>

using cairo_surface_t = struct _cairo_surface;

namespace nivora::tray::xembed {

// The largest picture drawn. No panel is thicker, and drawing it costs the main thread
// once for every size a tray gives, in proportion to its pixels: here a sixteenth of
// the 1024-pixel picture, the largest the icon can be drawn at, which takes seconds. A
// window larger than this shows it centred.
inline constexpr int LARGEST_PICTURE = 256;
// Pictures kept: the current size and the one before, for a panel that switches
// between two. Each holds at most 256 kB on the server.
inline constexpr std::size_t PICTURES_KEPT = 2;

using Picture = std::shared_ptr<cairo_surface_t>;

class IconPictures {
public:
  explicit IconPictures(platform::x11::Connection& x);
  ~IconPictures();
  IconPictures(const IconPictures&) = delete;
  IconPictures& operator=(const IconPictures&) = delete;

  // The side of the picture for a window of `width` × `height`: the square that fits,
  // at most the largest picture.
  static int side_for(int width, int height);
  // The picture of side `side` (one side_for gave), drawn now unless it is kept.
  Picture at(int side);
  // Pictures drawn so far.
  int drawn() const { return drawn_; }

private:
  struct Kept {
    int side;
    Picture picture;
  };

  platform::x11::Connection& x_;
  cairo_surface_t* screen_ = nullptr;  // the root window: pictures are made in its server's formats
  std::vector<Kept> kept_;   // the most recently used first
  int drawn_ = 0;
};

}  // namespace nivora::tray::xembed
