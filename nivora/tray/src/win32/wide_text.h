// UTF-8 <-> UTF-16 for the Windows calls of the tray.
#pragma once

#include <string>
#include <string_view>

namespace nivora::tray::win32 {

std::wstring widen(std::string_view utf8);
std::string narrow(std::wstring_view utf16);
// The system's message for an error code, as UTF-8.
std::string error_text(unsigned long code);

}  // namespace nivora::tray::win32
