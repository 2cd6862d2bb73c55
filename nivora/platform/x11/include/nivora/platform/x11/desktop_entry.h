// The Exec line of the autostart entry: the program's path as one argument that the
// desktop's launcher turns back into exactly that path, whatever characters it holds.
#pragma once

#include <string>
#include <string_view>

#include "nivora/base/result.h"

namespace nivora::platform::x11 {

// The value of an Exec key that runs `path` with no arguments: percent signs doubled
// (a lone one would be a field code), the path in double quotes with a backslash before
// each ", `, $ and backslash, and then escaped again as a string value (backslash,
// newline, tab and carriage return), so the value stays on one line of the file.
std::string exec_value_for(std::string_view path);

// The path an Exec value written by `exec_value_for` runs, read the way launchers do
// (string escapes, then the quoted argument, then %%); an error for anything else.
Result<std::string> path_of_exec_value(std::string_view value);

}  // namespace nivora::platform::x11
