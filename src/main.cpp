// The launcher: reads the device map from the command line and runs the program in the
// user's terminal.

#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/posix/launcher.h"
#include "platform/terminal/terminal_machine.h"
#include "sim/demo.h"

int main(int argc, char** argv) {
  std::vector<std::string> arguments(argv + 1, argv + argc);
  vivo::LauncherParse parsed = vivo::parseLauncherOptions(arguments, vivo::defaultDeviceMap());
  if (!parsed.ok()) {
    std::fprintf(stderr, "vivograph: %s\nTry 'vivograph --help' for more information.\n",
                 parsed.error.c_str());
    return 2;
  }
  if (parsed.options.showHelp) {
    std::fputs(vivo::launcherUsage("vivograph").c_str(), stdout);
    return 0;
  }
  if (parsed.options.showVersion) {
    std::fputs(vivo::launcherVersion().c_str(), stdout);
    return 0;
  }
  vivo::LauncherOptions options = parsed.options;
  vivo::sim::Demo demo;
  if (options.simulate) {
    try {
      demo = vivo::sim::startDemo(".");
    } catch (const std::exception& e) {
      std::fprintf(stderr, "vivograph: cannot start the simulator: %s\n", e.what());
      return 1;
    }
    options.devices.com1 = demo.com1;
    if (!options.lpt1Given) options.devices.lpt1 = demo.lpt1;
  }
  int status = vivo::runInTerminal(options);
  if (demo.simulator) demo.simulator->stop();
  return status;
}
