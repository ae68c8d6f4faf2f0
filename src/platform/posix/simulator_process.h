#pragma once

// The controller simulator of `vivograph --simulate`, run as a child process: the
// vivograph-sim program installed beside this one, in its demo mode.

#include <sys/types.h>

#include <string>
#include <vector>

namespace vivo {

// The child process and the two paths it reported.
//
// Contract:
// - start() runs `program arguments...` in a process group of its own (a Ctrl+C in the
//   terminal reaches this program, not the child), with standard input from /dev/null,
//   SIGTERM as its parent-death signal (it ends with this process, also when this one is
//   killed), and default signal handling and mask.
// - The child reports on its standard output, in its first two lines, the serial device
//   to open as COM1 and the printer file to use as LPT1, within `startSeconds`.
// - Its standard output and standard error are pipes to this process only while it
//   starts; once it has reported they are closed, so nothing it writes later reaches the
//   terminal (the child finds them broken and ignores SIGPIPE).
// - When it cannot start (the program is missing, it ends early, it does not report in
//   time) start() throws std::runtime_error with the reason: the first line the child
//   wrote to standard error without its "vivograph-sim: " prefix, or what went wrong
//   around it. The child is then already ended and reaped.
// - stop(), also run by the destructor, sends SIGTERM, waits for the child to end (a
//   few seconds, then SIGKILL) and reaps it; calling it again does nothing.
class SimulatorProcess {
 public:
  static constexpr int DefaultStartSeconds = 10;

  SimulatorProcess() = default;
  ~SimulatorProcess();
  SimulatorProcess(SimulatorProcess&& other) noexcept;
  SimulatorProcess& operator=(SimulatorProcess&& other) noexcept;
  SimulatorProcess(const SimulatorProcess&) = delete;
  SimulatorProcess& operator=(const SimulatorProcess&) = delete;

  static SimulatorProcess start(const std::string& program,
                                const std::vector<std::string>& arguments,
                                int startSeconds = DefaultStartSeconds);

  bool running() const { return pid_ > 0; }
  pid_t pid() const { return pid_; }
  // The device the child reported for COM1.
  const std::string& devicePath() const { return devicePath_; }
  // The printer file it reported for LPT1.
  const std::string& printerFile() const { return printerFile_; }
  void stop();

 private:
  pid_t pid_ = -1;
  std::string devicePath_;
  std::string printerFile_;
};

// The path of `name` in the folder of this program's own executable (from
// /proc/self/exe, so neither PATH nor the working folder decides which program runs).
// Throws std::runtime_error when the executable's path cannot be read.
std::string besideThisProgram(const std::string& name);

// The simulator of --simulate: vivograph-sim beside this program, in its demo mode for the
// working folder.
SimulatorProcess startDemoSimulator();

}  // namespace vivo
