// A tray manager as tint2 or trayer are, played by the tests on the same X server.
#pragma once

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <unistd.h>

#include <string>

namespace nivora::tray::fakes {

inline constexpr int ICON_PX = 24;
inline constexpr int PANEL_X = 120;
inline constexpr int PANEL_Y = 90;
inline constexpr unsigned long PANEL_COLOUR = 0x2050a0;
inline constexpr long XEMBED_EMBEDDED_NOTIFY = 0;

// Owns the screen's tray selection with a panel window, announces itself on the root
// window, embeds the icons that ask (only this process's: other programs on the shared
// test display may ask too) and quits by closing its connection, which takes its
// windows along.
class TestTrayManager {
public:
  struct Options {
    bool offer_argb = false;
    bool embed = true;  // false: takes the request and does nothing
    int icon_px = ICON_PX;  // the size it gives the icons it embeds
  };

  // For the test's own connections: the managers' windows vanish at will.
  static int ignore_errors(Display*, XErrorEvent*) { return 0; }

  explicit TestTrayManager(Options options) : options_(options) {
    d_ = XOpenDisplay(nullptr);
    const int screen = DefaultScreen(d_);
    const Window root = RootWindow(d_, screen);
    XSetWindowAttributes attributes{};
    attributes.override_redirect = True;
    attributes.background_pixel = PANEL_COLOUR;
    attributes.event_mask = SubstructureNotifyMask;
    panel_ = XCreateWindow(d_, root, PANEL_X, PANEL_Y, 200, 32, 0, CopyFromParent, InputOutput, CopyFromParent,
                           CWOverrideRedirect | CWBackPixel | CWEventMask, &attributes);
    XVisualInfo argb{};
    if (options.offer_argb && XMatchVisualInfo(d_, screen, 32, TrueColor, &argb)) {
      const long id = static_cast<long>(argb.visualid);
      XChangeProperty(d_, panel_, XInternAtom(d_, "_NET_SYSTEM_TRAY_VISUAL", False), XA_VISUALID, 32,
                      PropModeReplace, reinterpret_cast<const unsigned char*>(&id), 1);
    }
    XMapRaised(d_, panel_);
    const Atom selection = XInternAtom(d_, ("_NET_SYSTEM_TRAY_S" + std::to_string(screen)).c_str(), False);
    XSetSelectionOwner(d_, selection, panel_, CurrentTime);
    XEvent announce{};
    announce.xclient.type = ClientMessage;
    announce.xclient.window = root;
    announce.xclient.message_type = XInternAtom(d_, "MANAGER", False);
    announce.xclient.format = 32;
    announce.xclient.data.l[0] = CurrentTime;
    announce.xclient.data.l[1] = static_cast<long>(selection);
    announce.xclient.data.l[2] = static_cast<long>(panel_);
    XSendEvent(d_, root, False, StructureNotifyMask, &announce);
    XSync(d_, False);
  }
  ~TestTrayManager() { quit(); }
  TestTrayManager(const TestTrayManager&) = delete;
  TestTrayManager& operator=(const TestTrayManager&) = delete;

  void quit() {
    if (d_ != nullptr) XCloseDisplay(d_);
    d_ = nullptr;
  }

  // Handles what has arrived: dock requests and the end of embedded icons.
  void serve() {
    if (d_ == nullptr) return;
    const Atom opcode = XInternAtom(d_, "_NET_SYSTEM_TRAY_OPCODE", False);
    while (XPending(d_) > 0) {
      XEvent event{};
      XNextEvent(d_, &event);
      if (event.type == ClientMessage && event.xclient.message_type == opcode && event.xclient.data.l[1] == 0) {
        const auto icon = static_cast<Window>(event.xclient.data.l[2]);
        if (pid_of(icon) != static_cast<unsigned long>(getpid())) continue;
        ++dock_requests;
        if (options_.embed) embed(icon);
      } else if (event.type == DestroyNotify && event.xdestroywindow.window == embedded) {
        embedded = None;
      }
    }
  }

  // Destroys the embedded icon, as a hostile or buggy manager might.
  void destroy_icon() {
    XDestroyWindow(d_, embedded);
    XSync(d_, False);
  }

  void resize_icon(int width, int height) {
    XResizeWindow(d_, embedded, width, height);
    XSync(d_, False);
  }

  // Tells the embedded icon `times` over that all of it must be drawn again.
  void expose_icon(int times) {
    for (int i = 0; i < times; ++i) {
      XEvent expose{};
      expose.xexpose.type = Expose;
      expose.xexpose.window = embedded;
      expose.xexpose.width = options_.icon_px;
      expose.xexpose.height = options_.icon_px;
      XSendEvent(d_, embedded, False, ExposureMask, &expose);
    }
    XSync(d_, False);
  }

  Display* display() const { return d_; }
  Window panel() const { return panel_; }
  Window embedded = None;
  int dock_requests = 0;

private:
  unsigned long pid_of(Window window) {
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    unsigned long pid = 0;
    if (XGetWindowProperty(d_, window, XInternAtom(d_, "_NET_WM_PID", False), 0, 1, False, XA_CARDINAL, &type,
                           &format, &count, &after, &data) == Success &&
        count == 1 && format == 32) {
      pid = *reinterpret_cast<unsigned long*>(data);
    }
    if (data != nullptr) XFree(data);
    return pid;
  }

  void embed(Window icon) {
    XAddToSaveSet(d_, icon);
    XReparentWindow(d_, icon, panel_, 8, 4);
    XResizeWindow(d_, icon, options_.icon_px, options_.icon_px);
    const Atom info_atom = XInternAtom(d_, "_XEMBED_INFO", False);
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    XGetWindowProperty(d_, icon, info_atom, 0, 2, False, info_atom, &type, &format, &count, &after, &data);
    const bool mapped = count == 2 && (reinterpret_cast<long*>(data)[1] & 1) != 0;
    if (data != nullptr) XFree(data);
    if (mapped) XMapRaised(d_, icon);
    XEvent notify{};
    notify.xclient.type = ClientMessage;
    notify.xclient.window = icon;
    notify.xclient.message_type = XInternAtom(d_, "_XEMBED", False);
    notify.xclient.format = 32;
    notify.xclient.data.l[1] = XEMBED_EMBEDDED_NOTIFY;
    notify.xclient.data.l[3] = static_cast<long>(panel_);
    XSendEvent(d_, icon, False, NoEventMask, &notify);
    XSync(d_, False);
    embedded = icon;
  }

  Options options_;
  Display* d_ = nullptr;
  Window panel_ = None;
};

}  // namespace nivora::tray::fakes
