#pragma once

#include <sys/types.h>

#include <string>
#include <utility>

#include "platform/platform.h"
#include "platform/posix/launcher.h"
#include "platform/posix/write_all.h"

namespace vivo {

// The failure code for a parallel-port status byte (as the LPGETSTATUS ioctl reports
// it), or 0 when the printer is ready: off line 24, out of paper 27, fault 25.
int printerStatusFailure(int status);

// What a printer target names.
enum class PrinterTargetKind { Device, File, Command };
PrinterTargetKind printerTargetKind(const std::string& target);

// The printer port LPT1 or LPT2 on whatever the device map puts behind it: a printer
// device (status read where the device reports it), a file (bytes appended) or a command
// that reads the bytes on its standard input ("|lp -d QUEUE -o raw"). Bytes pass unchanged.
class PosixPrinter : public Printer {
 public:
  explicit PosixPrinter(DeviceMap devices);
  ~PosixPrinter() override;
  PosixPrinter(const PosixPrinter&) = delete;
  PosixPrinter& operator=(const PosixPrinter&) = delete;

  // "LPT1:" or "LPT2:" (letter case ignored, the colon optional).
  void open(const std::string& deviceName) override;
  bool isOpen() const override { return fd_ >= 0; }
  void send(std::string_view bytes) override;
  std::size_t offer(std::string_view bytes) override;
  // For a command, waits for it to end: a command that fails is a device fault (25).
  // Once the program has been asked to end, the command gets a moment (`EndGraceMs`)
  // after its input is closed; a command still running then is stopped with its process
  // group, and a notice says so.
  void close() override;

  // Lets waits for the printer give up when the program is asked to end: a stalled
  // send throws TerminationRequest, and close() waits for a command no longer than
  // the grace time.
  void setEndRequest(EndRequest end) { end_ = std::move(end); }
  // What the printer has to tell the user once the screen is given back (empty if nothing).
  std::string takeNotice() { return std::exchange(notice_, {}); }

  static constexpr int EndGraceMs = 500;
  // How long a stopped command gets to go before it is left to itself.
  static constexpr int StopGraceMs = 300;

 private:
  void checkStatus();
  // Writes `bytes`, waiting up to `stallMs` for a full queue to take more; returns how
  // many bytes went (all of them unless `stallMs` is 0).
  std::size_t deliver(std::string_view bytes, int stallMs);
  void waitForCommand(pid_t pid);
  DeviceMap devices_;
  int fd_ = -1;
  PrinterTargetKind kind_ = PrinterTargetKind::File;
  pid_t child_ = -1;
  std::string target_;
  EndRequest end_;
  std::string notice_;
};

}  // namespace vivo
