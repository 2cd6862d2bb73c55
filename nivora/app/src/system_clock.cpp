#include <thread>

#include "nivora/app/event_loop.h"

namespace nivora::app {

void SystemClock::sleep_for(Duration duration) { std::this_thread::sleep_for(duration); }

}  // namespace nivora::app
