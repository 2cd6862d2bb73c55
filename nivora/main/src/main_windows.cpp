// The Windows program's entry point: a windowless tray process (GUI subsystem, no
// console) whose whole life is the start sequence.
#include <windows.h>
#include <shellapi.h>

#include <filesystem>
#include <string>
#include <vector>

#include "nivora/app/start_sequence.h"
#include "nivora/common/files.h"
#include "windows_host.h"

namespace {

// The arguments after the program's name, split by the system's quoting rules.
std::vector<std::string> command_line_arguments() {
  std::vector<std::string> args;
  int count = 0;
  LPWSTR* argv = CommandLineToArgvW(GetCommandLineW(), &count);
  if (!argv) return args;
  for (int i = 1; i < count; ++i) args.push_back(nivora::path_to_utf8(std::filesystem::path(argv[i])));
  LocalFree(argv);
  return args;
}

}  // namespace

int main() {
  const std::vector<std::string> args = command_line_arguments();
  nivora::main::WindowsProcessHost host;
  return nivora::app::run_program(host, args);
}
