/*
 * A token bucket with a repeat filter. admit credits tokens for the time since the previous call,
 * capped at the burst. It then rejects the command if it repeats the last admitted one within the
 * window, or if no whole token remains.
 */
#include "command_gate.h"

#include <algorithm>

namespace nivora::tray::sni {

bool CommandGate::admit(const std::string& command, TimePoint now) {
  if (refilled_) {
    const double earned = std::chrono::duration<double>(now - *refilled_) / COMMAND_REFILL;
    // For example, 250 ms idle earns 2 tokens. The max guards against a clock reading earlier than
    // the last one.
    tokens_ = std::min<double>(COMMAND_BURST, tokens_ + std::max(earned, 0.0));
  }
  refilled_ = now;
  const bool repeat = last_admitted_ && command == last_command_ && now - *last_admitted_ < REPEAT_WINDOW;
  // A rejection costs no token, and the repeat window counts from the last admitted time rather
  // than the last call.
  if (repeat || tokens_ < 1.0) {
    ++dropped_;
    return false;
  }
  tokens_ -= 1.0;
  last_command_ = command;
  last_admitted_ = now;
  return true;
}

int CommandGate::take_dropped() {
  const int dropped = dropped_;
  dropped_ = 0;
  return dropped;
}

}  // namespace nivora::tray::sni
