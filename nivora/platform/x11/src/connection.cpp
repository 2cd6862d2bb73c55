#include "nivora/platform/x11/connection.h"

#include <X11/Xatom.h>

#include <cstdlib>

namespace nivora::platform::x11 {
namespace {

// Xlib reports protocol errors through one process-wide handler; the trap records the
// first error between begin and end. Only the main thread talks to the server.
int trapped_code = 0;
XErrorHandler previous_handler = nullptr;

int record_error(Display*, XErrorEvent* event) {
  if (trapped_code == 0) trapped_code = event->error_code;
  return 0;
}

}  // namespace

std::unique_ptr<Connection> Connection::open(std::string& error) {
  const char* name = std::getenv("DISPLAY");
  if (name == nullptr || *name == '\0') {
    error = "DISPLAY não está definido";
    return nullptr;
  }
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) {
    error = std::string("não foi possível abrir o ecrã ") + name;
    return nullptr;
  }
  return std::unique_ptr<Connection>(new Connection(display));
}

Connection::Connection(Display* display)
    : display_(display), root_(DefaultRootWindow(display)), screen_(DefaultScreen(display)) {}

Connection::~Connection() { XCloseDisplay(display_); }

Atom Connection::atom(const char* name) const { return XInternAtom(display_, name, False); }

std::vector<unsigned long> Connection::cardinals(Window window, Atom property, Atom type) const {
  Atom actual_type = None;
  int actual_format = 0;
  unsigned long count = 0;
  unsigned long remaining = 0;
  unsigned char* data = nullptr;
  std::vector<unsigned long> values;
  // Lists this program reads stay far below 64 Ki items (window lists, struts).
  constexpr long MAX_LONGS = 65536;
  if (XGetWindowProperty(display_, window, property, 0, MAX_LONGS, False, type, &actual_type,
                         &actual_format, &count, &remaining, &data) == Success &&
      data != nullptr) {
    if (actual_type == type && actual_format == 32) {
      // Format-32 items arrive as longs, whatever the platform's long size.
      const auto* items = reinterpret_cast<const unsigned long*>(data);
      values.assign(items, items + count);
    }
    XFree(data);
  }
  return values;
}

std::optional<unsigned long> Connection::cardinal(Window window, Atom property, Atom type) const {
  const std::vector<unsigned long> values = cardinals(window, property, type);
  if (values.empty()) return std::nullopt;
  return values.front();
}

bool Connection::compositor_running() const {
  const std::string name = "_NET_WM_CM_S" + std::to_string(screen_);
  return XGetSelectionOwner(display_, atom(name.c_str())) != None;
}

void Connection::begin_error_trap() {
  XSync(display_, False);
  trapped_code = 0;
  previous_handler = XSetErrorHandler(record_error);
}

std::optional<std::string> Connection::end_error_trap() {
  XSync(display_, False);
  XSetErrorHandler(previous_handler);
  const int code = trapped_code;
  trapped_code = 0;
  if (code == 0) return std::nullopt;
  char text[256] = {};
  XGetErrorText(display_, code, text, sizeof text);
  return std::string(text);
}

}  // namespace nivora::platform::x11
