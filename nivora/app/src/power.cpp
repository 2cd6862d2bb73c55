#include "nivora/app/power.h"

#include <sstream>

namespace nivora::app {
namespace {

const char* yes_no(bool v) { return v ? "true" : "false"; }

// Floats print with a decimal point even when whole ("1.0"), like the rest of the log.
std::string float_text(float v) {
  std::ostringstream out;
  out << v;
  std::string text = out.str();
  if (text.find_first_of(".eEn") == std::string::npos) text += ".0";
  return text;
}

}  // namespace

Policy compute_policy(const PowerState& power, bool paused) {
  const bool saving = power.on_battery || power.low_power_mode;
  return Policy{
      !paused && !power.session_locked && !power.display_asleep && !power.layers_unseen,
      saving ? BATTERY_FPS : MAINS_FPS,
      saving ? BATTERY_INTENSITY_SCALE : MAINS_INTENSITY_SCALE,
  };
}

std::string describe(const PowerState& power) {
  std::ostringstream out;
  out << "PowerState { on_battery: " << yes_no(power.on_battery)
      << ", low_power_mode: " << yes_no(power.low_power_mode)
      << ", session_locked: " << yes_no(power.session_locked)
      << ", display_asleep: " << yes_no(power.display_asleep) << " }";
  return out.str();
}

std::string describe(const Policy& policy) {
  std::ostringstream out;
  out << "Policy { running: " << yes_no(policy.running) << ", fps: " << policy.fps
      << ", intensity_scale: " << float_text(policy.intensity_scale) << " }";
  return out.str();
}

Duration frame_period(std::uint32_t fps) {
  const float seconds = 1.0f / static_cast<float>(fps);
  return std::chrono::duration_cast<Duration>(
      std::chrono::duration<double>(static_cast<double>(seconds)));
}

Instant next_frame_deadline(Instant previous_deadline, Instant now, Duration period) {
  const Instant next = previous_deadline + period;
  return next > now ? next : now;
}

Instant next_wake(Instant deadline, Instant work_end, Duration period) {
  const Instant rested = work_end + std::chrono::duration_cast<Duration>(period * MIN_SLEEP_SHARE);
  return rested > deadline ? rested : deadline;
}

}  // namespace nivora::app
