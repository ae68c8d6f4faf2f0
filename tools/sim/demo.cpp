/*
 * Runs a Simulator on a thread inside the calling process, and builds the options and file paths
 * of the demo. An exception that ends the run loop is kept as text under the mutex for failure();
 * stop(), which the destructor also calls, requests the end and joins. The demo functions only
 * prepare data and start no thread.
 */
#include "sim/demo.h"

#include <pthread.h>
#include <signal.h>

#include <stdexcept>

#include "sim/printer_codes.h"

namespace vivo::sim {

BackgroundSimulator::BackgroundSimulator(std::unique_ptr<Simulator> simulator)
    : simulator_(std::move(simulator)) {}

std::unique_ptr<BackgroundSimulator> BackgroundSimulator::start(const SimulatorOptions& options) {
  std::unique_ptr<BackgroundSimulator> background(
      new BackgroundSimulator(std::make_unique<Simulator>(options)));
  // The object stays at its heap address when the unique_ptr is handed to the caller, so the
  // thread can keep this pointer until it is joined.
  BackgroundSimulator* self = background.get();

  // The thread takes the signal mask it is started with: all blocked.
  sigset_t all, old;
  sigfillset(&all);
  pthread_sigmask(SIG_SETMASK, &all, &old);
  try {
    background->thread_ = std::thread([self] {
      try {
        self->simulator_->run();
      } catch (const std::exception& e) {
        std::lock_guard<std::mutex> lock(self->mutex_);
        self->failure_ = e.what();
      }
    });
  } catch (...) {
    // Creating a std::thread can throw, and the caller must get its own signal mask back then too.
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
    throw;
  }
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
  return background;
}

BackgroundSimulator::~BackgroundSimulator() {
  stop();
}

void BackgroundSimulator::stop() {
  // Not joinable after an earlier stop(), or when start() failed to create the thread.
  if (!thread_.joinable()) return;
  simulator_->requestStop();
  thread_.join();
}

std::string BackgroundSimulator::failure() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return failure_;
}

SimulatorOptions demoOptions(const std::string& workDirectory) {
  SimulatorOptions options;
  options.controller.bytesPerSecond = DemoBytesPerSecond;
  options.controller.gapSeconds = DemoGapSeconds;
  options.pictures = {"weather", "test"};
  options.logPath = workDirectory + "/" + DemoCommandLogFile;
  return options;
}

DemoSetup prepareDemo(const std::string& workDirectory) {
  DemoSetup setup;
  setup.settingsWritten = writeSimulatorSettingsIfMissing(workDirectory);
  setup.options = demoOptions(workDirectory);
  setup.printerFile = workDirectory + "/" + DemoPrinterFile;
  return setup;
}

}  // namespace vivo::sim
