#include "command_line.h"

#include <windows.h>
#include <shellapi.h>

#include "nivora/base/win32_text.h"

namespace nivora::main {

std::vector<std::string> split_command_line(std::wstring_view command_line) {
  std::vector<std::string> args;
  // An empty text would make CommandLineToArgvW describe the current program.
  if (command_line.empty()) return args;
  const std::wstring text(command_line);
  int count = 0;
  LPWSTR* argv = CommandLineToArgvW(text.c_str(), &count);
  if (!argv) return args;
  for (int i = 1; i < count; ++i) args.push_back(nivora::win32::narrow(argv[i]));
  LocalFree(argv);
  return args;
}

}  // namespace nivora::main
