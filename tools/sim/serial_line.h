#pragma once

#include <memory>
#include <string>

namespace vivo::sim {

// The line between the simulator and the program: the simulator's side of a new
// pseudo-terminal pair, or a serial device with a cable to the program's computer.
// Throws std::runtime_error with the reason when it cannot be opened.
class SerialLine {
 public:
  // A new pseudo-terminal pair; the program opens path(). `linkPath`, when given,
  // becomes a symbolic link to it: an existing symbolic link of that name is replaced,
  // any other file there is refused. The link is removed again with the line.
  static std::unique_ptr<SerialLine> openPseudoTerminal(const std::string& linkPath = "");
  // A serial device, raw 8N1 at `baud`, no flow control, locked against other users.
  static std::unique_ptr<SerialLine> openDevice(const std::string& path, int baud);
  ~SerialLine();
  SerialLine(const SerialLine&) = delete;
  SerialLine& operator=(const SerialLine&) = delete;

  // The path the program opens.
  const std::string& path() const { return path_; }
  const std::string& linkPath() const { return link_; }
  int fd() const { return fd_; }
  bool isPseudoTerminal() const { return watchFd_ >= 0; }
  // For a pseudo-terminal: a descriptor that becomes readable when someone opens the
  // program's side. -1 for a device.
  int openWatchFd() const { return watchFd_; }
  // Empties the open-watch descriptor and tells whether the program's side is open now.
  // A device always counts as open.
  bool programConnected();

 private:
  SerialLine() = default;
  int fd_ = -1;
  int watchFd_ = -1;
  std::string path_;
  std::string link_;
};

// The speeds a serial device can be set to.
bool isSupportedBaud(int baud);

}  // namespace vivo::sim
