#include "nivora/platform/x11/connection.h"

#include <X11/Xatom.h>
#include <X11/Xlib-xcb.h>

#include <atomic>
#include <cstdlib>
#include <set>
#include <utility>

#include "nivora/log.h"
#include "nivora/platform/x11/property_decode.h"

namespace nivora::platform::x11 {
namespace {

constexpr const char* LOG_TARGET = "nivora_app::platform";
// Lists this program reads (window lists, struts, extents) stay far below this.
constexpr std::uint32_t MAX_ITEMS = 65536;

// Xlib reports protocol errors through one process-wide handler. Only the main thread
// talks to the server. Inside a trap the first error is kept for the caller; outside,
// each kind of error (code and request) is logged once and otherwise ignored: it
// concerns one request about one window, never the program.
bool trap_active = false;
int trapped_code = 0;
std::set<std::pair<int, int>> seen_errors;
std::atomic<bool> server_lost{false};

int on_x_error(Display* display, XErrorEvent* event) {
  if (trap_active) {
    if (trapped_code == 0) trapped_code = event->error_code;
    return 0;
  }
  if (seen_errors.emplace(event->error_code, event->request_code).second) {
    char text[256] = {};
    XGetErrorText(display, event->error_code, text, sizeof text);
    log::debug(LOG_TARGET, "erro X ignorado: {} (pedido {}, recurso {})", text,
               static_cast<int>(event->request_code), event->resourceid);
  }
  return 0;
}

int on_io_error(Display*) {
  if (!server_lost.exchange(true)) log::error(LOG_TARGET, "a ligação ao servidor X perdeu-se");
  return 0;
}

// Called by Xlib after the I/O handler instead of exit(): the loop sees lost() and ends.
void on_io_error_exit(Display*, void*) { server_lost = true; }

}  // namespace

nivora::Result<std::unique_ptr<Connection>> Connection::open() {
  const char* name = std::getenv("DISPLAY");
  if (name == nullptr || *name == '\0') return nivora::fail("DISPLAY não está definido", ErrorCode::unsupported);
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) return nivora::fail(std::string("não foi possível abrir o ecrã ") + name, ErrorCode::io);
  XSetErrorHandler(on_x_error);
  XSetIOErrorHandler(on_io_error);
  XSetIOErrorExitHandler(display, on_io_error_exit, nullptr);
  return std::unique_ptr<Connection>(new Connection(display));
}

Connection::Connection(Display* display)
    : display_(display),
      xcb_(XGetXCBConnection(display)),
      root_(DefaultRootWindow(display)),
      screen_(DefaultScreen(display)) {}

Connection::~Connection() { XCloseDisplay(display_); }

Atom Connection::atom(const char* name) const { return XInternAtom(display_, name, False); }

bool Connection::lost() const { return server_lost || xcb_connection_has_error(xcb_) != 0; }

nivora::Result<std::vector<std::uint32_t>> Connection::items(Window window, Atom property, Atom type) const {
  const auto cookie = xcb_get_property(xcb_, 0, static_cast<xcb_window_t>(window), static_cast<xcb_atom_t>(property),
                                       static_cast<xcb_atom_t>(type), 0, MAX_ITEMS);
  xcb_generic_error_t* error = nullptr;
  xcb_get_property_reply_t* reply = xcb_get_property_reply(xcb_, cookie, &error);
  if (reply == nullptr) {
    const int code = error != nullptr ? error->error_code : 0;
    std::free(error);
    return nivora::fail(code == XCB_WINDOW ? "a janela já não existe" : "erro X " + std::to_string(code),
                        ErrorCode::not_found);
  }
  const auto* data = static_cast<const std::uint8_t*>(xcb_get_property_value(reply));
  const RawProperty raw{reply->type, reply->format,
                        {data, static_cast<std::size_t>(xcb_get_property_value_length(reply))}};
  auto decoded = decode_format32(raw, static_cast<std::uint32_t>(type));
  std::free(reply);
  return decoded;
}

std::vector<std::uint32_t> Connection::cardinals(Window window, Atom property, Atom type) const {
  auto values = items(window, property, type);
  if (values.ok()) return std::move(values).value();
  char* name = XGetAtomName(display_, property);
  note(name != nullptr ? name : "?", values.failure());
  if (name != nullptr) XFree(name);
  return {};
}

std::optional<std::uint32_t> Connection::cardinal(Window window, Atom property, Atom type) const {
  const std::vector<std::uint32_t> values = cardinals(window, property, type);
  if (values.empty()) return std::nullopt;
  return values.front();
}

nivora::Result<std::string> Connection::text(Window window, Atom property, Atom type, std::uint32_t max_bytes) const {
  const auto cookie = xcb_get_property(xcb_, 0, static_cast<xcb_window_t>(window), static_cast<xcb_atom_t>(property),
                                       static_cast<xcb_atom_t>(type), 0, (max_bytes + 3) / 4);
  xcb_generic_error_t* error = nullptr;
  xcb_get_property_reply_t* reply = xcb_get_property_reply(xcb_, cookie, &error);
  if (reply == nullptr) {
    std::free(error);
    return nivora::fail("a janela já não existe", ErrorCode::not_found);
  }
  std::string value;
  nivora::Result<std::string> result = value;
  if (reply->type != 0 && (reply->type != type || reply->format != 8)) {
    result = nivora::fail("tipo errado", ErrorCode::invalid_input);
  } else {
    const auto* data = static_cast<const char*>(xcb_get_property_value(reply));
    const auto length = static_cast<std::size_t>(xcb_get_property_value_length(reply));
    result = std::string(data, std::min<std::size_t>(length, max_bytes));
  }
  std::free(reply);
  return result;
}

bool Connection::compositor_running() const {
  const std::string name = "_NET_WM_CM_S" + std::to_string(screen_);
  return XGetSelectionOwner(display_, atom(name.c_str())) != None;
}

void Connection::note(std::string_view what, const nivora::Error& error) const {
  std::string key = std::string(what) + ": " + error.message;
  if (noted_.insert(key).second) log::debug(LOG_TARGET, "ignorado: {}", key);
}

void Connection::begin_error_trap() {
  XSync(display_, False);
  trapped_code = 0;
  trap_active = true;
}

nivora::Result<nivora::Done> Connection::end_error_trap() {
  XSync(display_, False);
  trap_active = false;
  const int code = trapped_code;
  trapped_code = 0;
  if (code == 0) return nivora::Done{};
  char text[256] = {};
  XGetErrorText(display_, code, text, sizeof text);
  return nivora::fail(text);
}

}  // namespace nivora::platform::x11
