// Windows text at the API boundary: UTF-8 inside the program, UTF-16 for Win32,
// and the system's own message for an error code. Windows only.
#pragma once

#include <string>
#include <string_view>

namespace nivora::win32 {

std::wstring widen(std::string_view utf8);
std::string narrow(std::wstring_view utf16);
// The system's own text for an error code or HRESULT without its line end ("Access is
// denied."); empty when there is none. A module that keeps its own message table
// (winhttp.dll) is passed as `module`, the system's table is used otherwise.
std::string message_text(unsigned long code, void* module = nullptr);
// "Access is denied. (os error 5)", or "erro 5" when the system has no text.
std::string system_message(unsigned long code, void* module = nullptr);
// system_message(GetLastError()).
std::string last_error_message();

}  // namespace nivora::win32
