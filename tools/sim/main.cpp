// vivograph-sim: a PK-232 controller that receives fax pictures, on a pseudo-terminal or a
// serial device, for trying VIVOGRAPH and for testing it without a radio.

#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <exception>
#include <iostream>

#include "sim/demo.h"
#include "sim/options.h"
#include "sim/printer_codes.h"
#include "sim/simulator.h"

namespace {

// A signal handler gets no context argument, so the simulator it must stop is reached through this
// pointer; null outside the run.
vivo::sim::Simulator* running = nullptr;

// Only requests the stop: run() then returns in main, which prints the totals and lets the
// destructors do their work.
void stopOnSignal(int) {
  if (running) running->requestStop();
}

}  // namespace

int main(int argc, char** argv) {
  using vivo::sim::CommandLine;
  CommandLine command =
      vivo::sim::parseCommandLine(std::vector<std::string>(argv + 1, argv + argc));
  switch (command.action) {
    case CommandLine::Action::Help:
      std::cout << vivo::sim::usageText();
      return 0;
    case CommandLine::Action::Version:
      std::cout << "vivograph-sim 1.1\n";
      return 0;
    case CommandLine::Action::Error:
      std::cerr << "vivograph-sim: " << command.error << "\nTry 'vivograph-sim --help'.\n";
      return 2;
    case CommandLine::Action::WriteSettings:
      try {
        // A failure to write ends with status 1, as a failed run does; a bad command line ends
        // with 2.
        vivo::sim::writeSettingsFile(command.settingsPath, vivo::sim::simulatorSettings());
      } catch (const std::exception& e) {
        std::cerr << "vivograph-sim: " << e.what() << "\n";
        return 1;
      }
      return 0;
    case CommandLine::Action::Run:
    case CommandLine::Action::Demo:
      break;
  }
  // The demo's parent stops reading the output once it has the line; later notes are
  // then lost, not fatal.
  signal(SIGPIPE, SIG_IGN);

  try {
    const bool demo = command.action == CommandLine::Action::Demo;
    std::string printerFile;
    if (demo) {
      vivo::sim::DemoSetup setup = vivo::sim::prepareDemo(command.demoFolder);
      // Replaces the parsed options as a whole, which loses nothing because the parser refuses
      // other options beside --demo.
      command.options = setup.options;
      printerFile = setup.printerFile;
    }
    vivo::sim::Simulator simulator(command.options);
    // Set before run() so that early notes are seen. Notes go to stderr, since a program reading
    // stdout expects only the path lines there; 12.5 seconds prints as "[   12.500]".
    simulator.onNote = [](double seconds, const std::string& text) {
      std::fprintf(stderr, "[%9.3f] %s\n", seconds, text.c_str());
    };
    // The first line is the device; the demo's second is the printer file for LPT1.
    std::cout << simulator.devicePath() << '\n';
    if (demo) std::cout << printerFile << '\n';
    // Output to a pipe is buffered and run() does not return until the end, so without this flush
    // a parent process would wait in vain for the device path.
    std::cout << std::flush;
    if (!command.options.linkPath.empty())
      std::fprintf(stderr, "vivograph-sim: %s -> %s\n", command.options.linkPath.c_str(),
                   simulator.devicePath().c_str());

    // Set before the handlers are installed, so that the first signal they catch already finds the
    // simulator.
    running = &simulator;
    struct sigaction action {};
    action.sa_handler = stopOnSignal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGHUP, &action, nullptr);

    simulator.run();
    // Cleared while the simulator still exists: the handlers stay installed, and a signal during
    // the summary must not reach an object about to be destroyed.
    running = nullptr;
    const vivo::sim::ControllerStats& s = simulator.stats();
    // The casts make the 64-bit counters match %lld on platforms where std::int64_t is long.
    std::fprintf(stderr,
                 "vivograph-sim: sent %lld bytes, %lld whole lines, %d pictures begun, %d ended; "
                 "%lld lines or codes not passed on (command mode, or nobody on the line), "
                 "%lld picture bytes lost on purpose, %lld bytes nobody read\n",
                 static_cast<long long>(s.bytesSent), static_cast<long long>(s.linesSent),
                 s.picturesBegun, s.picturesEnded, static_cast<long long>(s.itemsUnsent),
                 static_cast<long long>(s.pictureBytesLost),
                 static_cast<long long>(simulator.bytesDropped()));
  } catch (const std::exception& e) {
    running = nullptr;
    std::cerr << "vivograph-sim: " << e.what() << "\n";
    return 1;
  }
  return 0;
}
