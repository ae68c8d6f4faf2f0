#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "sim/simulator.h"

namespace vivo::sim {

// The simulator running in a thread of its own, in this process, for the simulator's tests
// (the program runs vivograph-sim as a process of its own instead). The thread blocks all
// signals, so that the process's own handlers see them.
class BackgroundSimulator {
 public:
  // Opens the line and starts the thread. Throws std::runtime_error with the reason when
  // the simulator cannot start.
  static std::unique_ptr<BackgroundSimulator> start(const SimulatorOptions& options);
  // Stops the thread and closes the line (and removes its link).
  ~BackgroundSimulator();
  BackgroundSimulator(const BackgroundSimulator&) = delete;
  BackgroundSimulator& operator=(const BackgroundSimulator&) = delete;

  // The serial device the program opens as COM1.
  const std::string& devicePath() const { return simulator_->devicePath(); }
  // Stops the thread; calling it again does nothing.
  void stop();
  // Empty while the simulator runs well; the reason when it stopped on a failure.
  std::string failure() const;
  // The simulator itself; its wakeups() may be read while it runs, the rest after stop().
  const Simulator& simulator() const { return *simulator_; }

 private:
  explicit BackgroundSimulator(std::unique_ptr<Simulator> simulator);
  std::unique_ptr<Simulator> simulator_;
  std::thread thread_;
  mutable std::mutex mutex_;
  std::string failure_;
};

// The demo that `vivograph --simulate` runs (as `vivograph-sim --demo DIR`): pictures fast
// enough that a whole weather chart arrives in well under a minute, then a test chart, and
// so on.
inline constexpr double DemoBytesPerSecond = 3000;  // 25 times 1200 baud
inline constexpr double DemoGapSeconds = 3;
// Files the demo keeps in the working folder.
inline constexpr const char* DemoPrinterFile = "PRINTER.PRN";
inline constexpr const char* DemoCommandLogFile = "PK232SIM.LOG";

SimulatorOptions demoOptions(const std::string& workDirectory);

struct DemoSetup {
  SimulatorOptions options;      // the simulator's, on a new pseudo-terminal
  std::string printerFile;       // the file the program is to use as LPT1 (bytes appended)
  bool settingsWritten = false;  // FAXCFG.DAT was written with the simulator's codes
};

// Prepares the demo for a program that runs in `workDirectory`: writes FAXCFG.DAT with the
// simulator's codes there unless one exists. Throws std::runtime_error with the reason.
DemoSetup prepareDemo(const std::string& workDirectory = ".");

}  // namespace vivo::sim
