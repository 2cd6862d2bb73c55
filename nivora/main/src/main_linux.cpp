// The Linux program's entry point: the same tray program on an X11 desktop.
#include <string>
#include <vector>

#include "linux_host.h"

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  nivora::main::LinuxProcessHost host;
  return nivora::app::run_program(host, args);
}
