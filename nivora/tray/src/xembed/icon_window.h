// The window that shows the program's icon inside an XEmbed system tray. The tray
// manager reparents it into its panel and gives it a size; the icon's picture for that
// size is then shown in it. In an ARGB visual (when the manager offers one) its corners
// are transparent; otherwise it is drawn over the panel's own background.
#pragma once

// Before Xlib, whose Status macro would rename nivora::Status.
#include "nivora/base/result.h"
#include "nivora/platform/x11/connection.h"

#include <memory>
#include <optional>
#include <string>

#include "icon_pictures.h"

namespace nivora::tray::xembed {

// Before the manager sizes it: the common panel icon size.
inline constexpr int INITIAL_ICON_SIZE = 22;
// The largest square the icon asks a tray for: its largest picture.
inline constexpr int MAX_ASKED_SIZE = LARGEST_PICTURE;

class IconWindow {
public:
  // Creates the unmapped window in `visual` (none: the screen's default) with the
  // properties a tray manager reads: the XEmbed info, the name shown as its tooltip,
  // the class and the process. Its pictures come from `pictures`, which outlives it.
  static Result<std::unique_ptr<IconWindow>> create(platform::x11::Connection& x, IconPictures& pictures,
                                                    std::optional<VisualID> visual, const std::string& tooltip);
  // Destroys the window unless the server already has.
  ~IconWindow();
  IconWindow(const IconWindow&) = delete;
  IconWindow& operator=(const IconWindow&) = delete;

  Window id() const { return window_; }
  bool transparent() const { return argb_; }
  // The window was destroyed by someone else (its embedder went away with it).
  void destroyed() { window_ = None; }
  // The size the tray manager gave it, and the picture for that size (drawn here when
  // none is kept). A tray that sizes its icons by their request (trayer) is then asked
  // for a square as large as the side it fixed, the panel's thickness.
  void resized(int width, int height);
  // Shows the picture of the current size; never draws one.
  void paint();

private:
  IconWindow(platform::x11::Connection& x, IconPictures& pictures, Window window, Visual* visual, Colormap colormap,
             bool argb);
  void ask_for(int size);

  platform::x11::Connection& x_;
  IconPictures& pictures_;
  Window window_;
  Visual* visual_;
  Colormap colormap_;  // ours to free in an ARGB visual, else None
  bool argb_;
  int width_ = INITIAL_ICON_SIZE;
  int height_ = INITIAL_ICON_SIZE;
  int asked_ = 0;  // the square last asked for
  int side_ = IconPictures::side_for(INITIAL_ICON_SIZE, INITIAL_ICON_SIZE);
  Picture picture_;  // of side_, centred in the window
};

}  // namespace nivora::tray::xembed
