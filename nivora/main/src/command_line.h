// The program's arguments as Windows passes them: one command-line text.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace nivora::main {

// The arguments after the program's name, split by the system's quoting rules
// (CommandLineToArgvW), as UTF-8.
std::vector<std::string> split_command_line(std::wstring_view command_line);

}  // namespace nivora::main
