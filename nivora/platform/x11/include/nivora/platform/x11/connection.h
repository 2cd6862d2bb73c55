// One connection to the X server shared by the platform, the event loop and the hotkey,
// with the atoms and property readers they use.
#pragma once

#include <X11/Xlib.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace nivora::platform::x11 {

class Connection {
public:
  // Opens the display named by DISPLAY; nothing (with the reason) when there is none.
  static std::unique_ptr<Connection> open(std::string& error);
  ~Connection();
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  Display* display() const { return display_; }
  Window root() const { return root_; }
  int screen() const { return screen_; }
  Atom atom(const char* name) const;

  // 32-bit cardinal, atom or window lists of a property (empty when absent).
  std::vector<unsigned long> cardinals(Window window, Atom property, Atom type) const;
  std::optional<unsigned long> cardinal(Window window, Atom property, Atom type) const;
  // Whether a compositing manager owns the selection that makes ARGB windows transparent.
  bool compositor_running() const;

  // Runs `call` and reports the X error it caused, if any (the server's error text).
  template <typename Call>
  std::optional<std::string> checked(Call&& call) {
    begin_error_trap();
    call();
    return end_error_trap();
  }

private:
  explicit Connection(Display* display);
  void begin_error_trap();
  std::optional<std::string> end_error_trap();

  Display* display_;
  Window root_;
  int screen_;
};

}  // namespace nivora::platform::x11
