// The Windows program's entry point: a windowless tray process (GUI subsystem, no
// console) whose whole life is the start sequence.
#include <windows.h>

#include <string>
#include <vector>

#include "command_line.h"
#include "nivora/app/start_sequence.h"
#include "windows_host.h"

int main() {
  const std::vector<std::string> args = nivora::main::split_command_line(GetCommandLineW());
  nivora::main::WindowsProcessHost host;
  return nivora::app::run_program(host, args);
}
