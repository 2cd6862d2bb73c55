// UTF-8 <-> UTF-16 for the wide Windows calls.
#pragma once

#include <string>
#include <string_view>

namespace nivora::platform::win32 {

// Invalid input becomes U+FFFD rather than an error: these texts are titles,
// names and paths the program built itself or read from the system.
std::wstring to_wide(std::string_view utf8);
std::string to_utf8(std::wstring_view wide);

// The system's text for GetLastError().
std::string last_error_text();

}  // namespace nivora::platform::win32
