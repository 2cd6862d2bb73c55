// One connection to the X server shared by the platform, the event loop and the hotkey,
// with the atoms and property readers they use.
//
// Other programs' windows come and go at any moment, so an X error is data here: a
// process-wide handler answers every error instead of Xlib's default exit, and a
// lost server only marks the connection as lost for the event loop to end on.
#pragma once

// Before Xlib, whose Status macro would rename nivora::Status; below it, results
// without a value are spelled Result<Done>.
#include "nivora/base/result.h"

#include <X11/Xlib.h>
#include <xcb/xcb.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>


namespace nivora::platform::x11 {

class Connection {
public:
  // Opens the display named by DISPLAY.
  static nivora::Result<std::unique_ptr<Connection>> open();
  ~Connection();
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  Display* display() const { return display_; }
  // The same connection for requests sent together and answered with checked replies.
  xcb_connection_t* xcb() const { return xcb_; }
  Window root() const { return root_; }
  int screen() const { return screen_; }
  Atom atom(const char* name) const;

  // Format-32 items (cardinals, atoms, windows) of a property as unsigned 32-bit
  // numbers; empty when absent. A window that vanished or a malformed value fails.
  nivora::Result<std::vector<std::uint32_t>> items(Window window, Atom property, Atom type) const;
  // The same with a failure noted (once per kind) and read as an empty list.
  std::vector<std::uint32_t> cardinals(Window window, Atom property, Atom type) const;
  std::optional<std::uint32_t> cardinal(Window window, Atom property, Atom type) const;
  // The text of a format-8 property, at most `max_bytes` of it.
  nivora::Result<std::string> text(Window window, Atom property, Atom type, std::uint32_t max_bytes) const;
  // Whether a compositing manager owns the selection that makes ARGB windows transparent.
  bool compositor_running() const;

  // Logs a failure at debug level the first time its text is seen: a desktop that
  // keeps sending the same garbage costs one line.
  void note(std::string_view what, const nivora::Error& error) const;

  // Runs `call` and reports the X error it caused, if any (the server's error text).
  template <typename Call>
  nivora::Result<nivora::Done> checked(Call&& call) {
    begin_error_trap();
    call();
    return end_error_trap();
  }

  // True once the server is gone; the event loop then ends like Quit does.
  bool lost() const;

  // The event loop shows every event to the observer first (the platform's watch on
  // the screen, the compositor and the desktop settings); true means the desktop's
  // layout changed and the layers should follow.
  void set_observer(const void* owner, std::function<bool(XEvent&)> observer) {
    observer_owner_ = owner;
    observer_ = std::move(observer);
  }
  // Only the owner's own observer goes; a newer one stays.
  void remove_observer(const void* owner) {
    if (owner == observer_owner_) set_observer(nullptr, nullptr);
  }
  bool observe(XEvent& event) const { return observer_ && observer_(event); }

private:
  explicit Connection(Display* display);
  void begin_error_trap();
  nivora::Result<nivora::Done> end_error_trap();

  Display* display_;
  xcb_connection_t* xcb_;
  Window root_;
  int screen_;
  const void* observer_owner_ = nullptr;
  std::function<bool(XEvent&)> observer_;
  mutable std::set<std::string> noted_;
};

}  // namespace nivora::platform::x11
