// Per-monitor DPI, read through functions that older systems (and wine) lack.
#pragma once

#include <windows.h>

namespace nivora::platform::win32 {

// Effective DPI / 96 of the monitor; 1.0 when the system cannot tell.
double monitor_scale(HMONITOR monitor);

// Makes the process per-monitor DPI aware (version 2) unless the application
// manifest already did. Returns false when the system refused; the program then
// runs with whatever awareness it has.
bool make_per_monitor_dpi_aware();

}  // namespace nivora::platform::win32
