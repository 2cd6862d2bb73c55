// Processor time used by the whole process: what frames really cost the machine,
// the threads of a software rasteriser included.
#pragma once

#include <optional>

#include "nivora/app/event_loop.h"

namespace nivora::app {

// The processor time (user and system) every thread of the process has used so far;
// none when the system does not say.
std::optional<Duration> process_cpu_time();

}  // namespace nivora::app
