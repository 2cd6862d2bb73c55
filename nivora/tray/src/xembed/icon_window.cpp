#include "icon_window.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <cairo-xlib.h>
#include <unistd.h>

#include <algorithm>

namespace nivora::tray::xembed {
namespace {

constexpr long XEMBED_VERSION = 0;
constexpr long XEMBED_MAPPED = 1 << 0;
constexpr unsigned long ICON_EVENTS = ExposureMask | StructureNotifyMask | ButtonPressMask | ButtonReleaseMask;
constexpr int ARGB_DEPTH = 32;
constexpr const char* WINDOW_CLASS = "nivora-app\0Nivora App";
constexpr int WINDOW_CLASS_BYTES = sizeof("nivora-app\0Nivora App");

std::optional<XVisualInfo> visual_info(Display* display, int screen, VisualID id) {
  XVisualInfo wanted{};
  wanted.visualid = id;
  wanted.screen = screen;
  int count = 0;
  XVisualInfo* found = XGetVisualInfo(display, VisualIDMask | VisualScreenMask, &wanted, &count);
  if (found == nullptr) return std::nullopt;
  const XVisualInfo info = *found;
  XFree(found);
  return info;
}

}  // namespace

Result<std::unique_ptr<IconWindow>> IconWindow::create(platform::x11::Connection& x, IconPictures& pictures,
                                                       std::optional<VisualID> visual, const std::string& tooltip) {
  Display* d = x.display();
  Visual* chosen = DefaultVisual(d, x.screen());
  int depth = DefaultDepth(d, x.screen());
  if (visual) {
    if (const auto info = visual_info(d, x.screen(), *visual); info && info->depth == ARGB_DEPTH) {
      chosen = info->visual;
      depth = info->depth;
    }
  }
  const bool argb = depth == ARGB_DEPTH;
  XSetWindowAttributes attributes{};
  unsigned long mask = CWEventMask;
  attributes.event_mask = ICON_EVENTS;
  Colormap colormap = None;
  if (argb) {
    colormap = XCreateColormap(d, x.root(), chosen, AllocNone);
    attributes.colormap = colormap;
    attributes.background_pixel = 0;
    attributes.border_pixel = 0;
    mask |= CWColormap | CWBackPixel | CWBorderPixel;
  } else {
    // The panel's background shows through where the icon is transparent.
    attributes.background_pixmap = ParentRelative;
    mask |= CWBackPixmap;
  }
  Window window = None;
  const Result<Done> made = x.checked([&] {
    window = XCreateWindow(d, x.root(), 0, 0, INITIAL_ICON_SIZE, INITIAL_ICON_SIZE, 0, depth, InputOutput, chosen,
                           mask, &attributes);
    const long info[2] = {XEMBED_VERSION, XEMBED_MAPPED};
    const Atom xembed_info = x.atom("_XEMBED_INFO");
    XChangeProperty(d, window, xembed_info, xembed_info, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(info), 2);
    const auto* name = reinterpret_cast<const unsigned char*>(tooltip.data());
    const int length = static_cast<int>(tooltip.size());
    XChangeProperty(d, window, x.atom("_NET_WM_NAME"), x.atom("UTF8_STRING"), 8, PropModeReplace, name, length);
    // WM_NAME for trays older than UTF-8 names: Latin-1 where that can say it, else compound text.
    char* text = const_cast<char*>(tooltip.c_str());
    XTextProperty legacy{};
    if (Xutf8TextListToTextProperty(d, &text, 1, XStdICCTextStyle, &legacy) >= Success) {
      XSetWMName(d, window, &legacy);
      XFree(legacy.value);
    }
    XChangeProperty(d, window, XA_WM_CLASS, XA_STRING, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(WINDOW_CLASS), WINDOW_CLASS_BYTES);
    const long pid = getpid();
    XChangeProperty(d, window, x.atom("_NET_WM_PID"), XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&pid), 1);
  });
  auto icon = std::unique_ptr<IconWindow>(new IconWindow(x, pictures, window, chosen, colormap, argb));
  if (!made.ok()) return fail("a janela do ícone: " + made.error());
  icon->picture_ = pictures.at(icon->side_);
  icon->ask_for(INITIAL_ICON_SIZE);
  return icon;
}

IconWindow::IconWindow(platform::x11::Connection& x, IconPictures& pictures, Window window, Visual* visual,
                       Colormap colormap, bool argb)
    : x_(x), pictures_(pictures), window_(window), visual_(visual), colormap_(colormap), argb_(argb) {}

IconWindow::~IconWindow() {
  // Another client may have destroyed it a moment ago; the error that causes is ignored.
  if (window_ != None) [[maybe_unused]] auto gone = x_.checked([&] { XDestroyWindow(x_.display(), window_); });
  if (colormap_ != None) XFreeColormap(x_.display(), colormap_);
}

void IconWindow::resized(int width, int height) {
  width_ = std::max(width, 1);
  height_ = std::max(height, 1);
  // The side is clamped here, once: every window larger than the largest picture shows
  // that one, kept like any other.
  if (const int side = IconPictures::side_for(width_, height_); side != side_) {
    side_ = side;
    picture_ = pictures_.at(side);
  }
  ask_for(std::min(std::max(width_, height_), MAX_ASKED_SIZE));
}

void IconWindow::ask_for(int size) {
  if (window_ == None || size == asked_) return;
  asked_ = size;
  XSizeHints hints{};
  hints.flags = PMinSize | PBaseSize;
  hints.min_width = hints.min_height = hints.base_width = hints.base_height = size;
  XSetWMNormalHints(x_.display(), window_, &hints);
}

void IconWindow::paint() {
  if (window_ == None || !picture_) return;
  Display* d = x_.display();
  if (!argb_) XClearWindow(d, window_);  // the panel's background
  cairo_surface_t* target = cairo_xlib_surface_create(d, window_, visual_, width_, height_);
  cairo_t* cr = cairo_create(target);
  if (argb_) {
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_set_source_rgba(cr, 0, 0, 0, 0);
    cairo_paint(cr);
    cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
  }
  // Centred: a window larger than the largest picture shows it at its own size (scaled
  // up on the server, it would cost five times as much at every Expose).
  cairo_set_source_surface(cr, picture_.get(), (width_ - side_) / 2, (height_ - side_) / 2);
  cairo_paint(cr);
  cairo_destroy(cr);
  cairo_surface_flush(target);
  cairo_surface_destroy(target);
}

}  // namespace nivora::tray::xembed
