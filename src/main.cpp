// The launcher: reads the device map from the command line and runs the program in the
// user's terminal.

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "commands/export_command.h"
#include "commands/on_the_air_setup.h"
#include "commands/schedule_command.h"
#include "commands/serve_command.h"
#include "commands/view_command.h"
#include "platform/posix/launcher.h"
#include "platform/posix/posix_files.h"
#include "platform/posix/simulator_process.h"
#include "platform/posix/wall_clock.h"
#include "platform/terminal/terminal_machine.h"
#include "shell/program.h"

namespace {

// Blocks SIGINT and SIGTERM (before any thread starts, so that every thread inherits it)
// and waits for one of them.
std::function<void()> signalWait() {
  static sigset_t ending;
  sigemptyset(&ending);
  sigaddset(&ending, SIGINT);
  sigaddset(&ending, SIGTERM);
  sigaddset(&ending, SIGHUP);
  pthread_sigmask(SIG_BLOCK, &ending, nullptr);
  return [] {
    int signal = 0;
    sigwait(&ending, &signal);
  };
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> arguments(argv + 1, argv + argc);
  if (!arguments.empty() && (arguments[0] == "export" || arguments[0] == "view" ||
                             arguments[0] == "serve" || arguments[0] == "schedule")) {
    std::vector<std::string> rest(arguments.begin() + 1, arguments.end());
    if (std::find(rest.begin(), rest.end(), "--help") != rest.end() ||
        std::find(rest.begin(), rest.end(), "-h") != rest.end()) {
      std::fputs(vivo::launcherUsage("vivograph").c_str(), stdout);
      return 0;
    }
    vivo::PosixFiles files(".");
    vivo::CommandOutput output{
        [](std::string_view text) {
          std::fwrite(text.data(), 1, text.size(), stdout);
          std::fflush(stdout);
        },
        [](std::string_view text) { std::fwrite(text.data(), 1, text.size(), stderr); }};
    // The commands report memory that runs out for each file; this catches it in what
    // lies around them (the command line, the messages), so that it is never an abort.
    try {
      if (arguments[0] == "export") return vivo::exportCommand(rest, files, output);
      if (arguments[0] == "serve") return vivo::serveCommand(rest, output, signalWait());
      if (arguments[0] == "schedule") {
        vivo::ScheduleCommandClock clock{vivo::wallClockUtcMs() / 1000, [](std::int64_t t) {
                                           vivo::LocalZone zone = vivo::localZoneAt(t);
                                           return std::make_pair(zone.offsetSeconds, zone.name);
                                         }};
        return vivo::scheduleCommand(rest, files, clock, vivo::installedSchedulePath(), output);
      }
      return vivo::viewCommand(rest, files, STDIN_FILENO, STDOUT_FILENO, output);
    } catch (const std::bad_alloc&) {
      std::fputs("vivograph: out of memory\n", stderr);
      return 1;
    }
  }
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
  // The simulator is a child process; its destructor ends and reaps it on every way out.
  vivo::SimulatorProcess simulator;
  if (options.simulate) {
    try {
      simulator = vivo::startDemoSimulator();
    } catch (const std::exception& e) {
      std::fprintf(stderr, "vivograph: cannot start the simulator: %s\n", e.what());
      return 1;
    }
    options.devices.com1 = simulator.devicePath();
    if (!options.lpt1Given) options.devices.lpt1 = simulator.printerFile();
  }
  vivo::ProgramOptions programOptions;
  programOptions.pngBesidePictures = options.pngBeside;
  // The gallery beside the program, in threads of its own that take no signal. The demo's
  // goes without a word when its port is taken (another demo may hold it); one asked for
  // with --serve is a must.
  std::unique_ptr<vivo::RunningGallery> gallery;
  if (!options.serve.empty()) {
    std::string error;
    std::optional<vivo::ListenAddress> address = vivo::parseListenAddress(options.serve, error);
    if (!address) {
      std::fprintf(stderr, "vivograph: --serve %s: %s\n", options.serve.c_str(), error.c_str());
      return 2;
    }
    try {
      gallery = std::make_unique<vivo::RunningGallery>(".", *address);
      programOptions.galleryAddress = gallery->url();
    } catch (const std::exception& e) {
      if (options.serveGiven) {
        std::fprintf(stderr, "vivograph: %s\n", e.what());
        return 1;
      }
    }
  }
  programOptions.pngAsReceived = options.pngRaw;
  vivo::PosixFiles here(".");
  vivo::OnTheAirSetUp air = vivo::setUpOnTheAir(
      options, here, vivo::installedSchedulePath(),
      {[](std::string_view) {},
       [](std::string_view text) { std::fwrite(text.data(), 1, text.size(), stderr); }});
  if (!air.error.empty()) {
    std::fprintf(stderr, "vivograph: %s\n", air.error.c_str());
    return 2;
  }
  programOptions.air = air.air.get();
  int status = vivo::runInTerminal(
      options, [&](vivo::Machine& machine) { vivo::runProgram(machine, programOptions); });
  gallery.reset();
  simulator.stop();
  return status;
}
