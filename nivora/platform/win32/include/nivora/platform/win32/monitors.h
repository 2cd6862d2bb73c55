// The monitors as Windows lists them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "nivora/app/platform.h"

namespace nivora::platform::win32 {

// Every display monitor in enumeration order, with its taskbar (from the work
// area), its name (the handle value) and its scale. A monitor whose information
// cannot be read any more (unplugged meanwhile) is left out.
std::vector<app::MonitorInfo> enumerate_monitors();

// "0x" and the lower-case hexadecimal digits of a handle value.
std::string handle_name(std::uint64_t handle);

}  // namespace nivora::platform::win32
