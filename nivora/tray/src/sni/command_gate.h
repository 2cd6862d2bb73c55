// What reaches the application from the bus: any program of the session can call the
// menu's Event method, so commands are coalesced and rate-limited before they are posted.
#pragma once

#include <chrono>
#include <optional>
#include <string>

namespace nivora::tray::sni {

// A person picks a few items a second; a flood of calls is cut down to this.
inline constexpr int COMMAND_BURST = 8;
inline constexpr std::chrono::milliseconds COMMAND_REFILL{125};  // one more command allowed per interval
// The same command again this soon is one click reported twice (or a flood): dropped.
inline constexpr std::chrono::milliseconds REPEAT_WINDOW{200};

class CommandGate {
public:
  using TimePoint = std::chrono::steady_clock::time_point;

  // True when `command` arriving at `now` goes on to the application.
  bool admit(const std::string& command, TimePoint now);
  // Commands dropped since the last call (for one log line per flood).
  int take_dropped();

private:
  double tokens_ = COMMAND_BURST;
  std::optional<TimePoint> refilled_;
  std::string last_command_;
  std::optional<TimePoint> last_admitted_;
  int dropped_ = 0;
};

}  // namespace nivora::tray::sni
