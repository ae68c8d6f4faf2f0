#pragma once

#include <atomic>
#include <cstdint>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "sim/controller.h"
#include "sim/pacer.h"
#include "sim/serial_line.h"

namespace vivo::sim {

// Everything the simulator is set up with.
struct SimulatorOptions {
  ControllerConfig controller;
  // "weather", "test" or PBM files, sent in turn; empty for weather, then test.
  std::vector<std::string> pictures;
  // The height of the built-in pictures in picture lines of 8 dots: 100 lines are 800
  // dot rows, a letter page at the printer's 72 dots an inch.
  int builtinLines = 100;
  // The slant, offset and noise every picture is sent with.
  AirEffects air;
  // A serial device to use instead of a new pseudo-terminal, and its speed.
  std::string device;
  int baud = 1200;
  // A symbolic link to make to the pseudo-terminal.
  std::string linkPath;
  // A settings file to take the printer codes from.
  std::string codesPath;
  // The command log: every command received, with its time.
  std::string logPath;
  // A copy of every byte sent to the program.
  std::string recordPath;
};

// The command log: one line per command, "date time<TAB>+seconds<TAB>command", written
// at once so that it can be read while the simulator runs.
class CommandLog {
 public:
  // Creates or empties the file. Throws std::runtime_error when it cannot.
  CommandLog(const std::string& path, Micros start);
  void write(Micros at, const std::string& entry);

 private:
  std::ofstream out_;
  Micros start_;
  std::int64_t wallStartMs_;
};

// The simulator on its line: reads what the program sends, puts the controller's bytes on
// the line at its pace, and waits in poll() in between, so it uses no processor time
// while there is nothing to send.
class Simulator {
 public:
  // Opens the line and the files. Throws std::runtime_error with the reason.
  explicit Simulator(const SimulatorOptions& options);
  ~Simulator();

  // The path the program opens.
  const std::string& devicePath() const { return line_->path(); }
  // Runs until requestStop(). Throws std::runtime_error when the line fails.
  void run();
  // Ends run(); may be called from any thread and from a signal handler.
  void requestStop();

  // What was sent; read it once run() has returned, not while it runs in another thread.
  const ControllerStats& stats() const { return controller_->stats(); }
  // Bytes the line did not take because nobody read them.
  std::int64_t bytesDropped() const { return dropped_; }
  // How often the simulator has woken from its wait, for checks that it sleeps while
  // there is nothing to do.
  std::int64_t wakeups() const { return wakeups_.load(); }
  // News about the pictures, with the seconds since the start.
  std::function<void(double, const std::string&)> onNote;

  static Micros steadyNow();

 private:
  void send(const std::string& bytes);
  bool readLine(Micros now);
  void connectionChanged(bool connected, Micros now);

  std::unique_ptr<SerialLine> line_;
  std::unique_ptr<Controller> controller_;
  Pacer pacer_;
  std::unique_ptr<CommandLog> log_;
  std::ofstream record_;
  int stopFd_ = -1;
  bool connected_ = true;
  std::int64_t dropped_ = 0;
  std::atomic<std::int64_t> wakeups_{0};
  Micros start_;
};

}  // namespace vivo::sim
