#pragma once

// The launcher's command line: it configures the emulated PC (which device is COM1,
// which printer is LPT1, ...) the way a PC's hardware would. The program itself reads
// only its settings file.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/picture_style.h"

namespace vivo {

// Which Linux device, file or command stands behind each PC port. A printer target is a
// device path (/dev/usb/lp0), a file path (bytes are appended) or "|COMMAND" (a spooler
// command that reads the raw bytes on its standard input).
struct DeviceMap {
  std::string com1;
  std::string com2;
  std::string lpt1;
  std::string lpt2;

  // The path for COMn or LPTn, or nothing for a port number the map does not have.
  std::optional<std::string> serialPath(int port) const;
  std::optional<std::string> printerTarget(int port) const;
};

// The defaults: COM1 /dev/ttyS0, COM2 /dev/ttyS1, LPT1 /dev/usb/lp0 when it exists, else
// /dev/lp0, LPT2 /dev/usb/lp1 when it exists, else /dev/lp1. `exists` decides whether a
// path exists (the real file system unless a test passes its own).
DeviceMap defaultDeviceMap(const std::function<bool(const std::string&)>& exists = {});

struct LauncherOptions {
  DeviceMap devices;
  // How pictures are drawn in the terminal: chosen from the terminal's answer, or forced.
  StyleChoice graphics;
  // Run against the built-in controller simulator on a pseudo-terminal as COM1, with
  // LPT1 sent to a file unless --lpt1 names a printer.
  bool simulate = false;
  bool lpt1Given = false;
  // Write a PNG image beside every picture file a reception closes (--png; the demo
  // turns it on too).
  bool pngBeside = false;
  // Serve the web gallery of the working folder beside the program at this ADDR:PORT
  // (--serve; the demo serves it at 127.0.0.1:8232 unless told otherwise). Empty: none.
  std::string serve;
  bool serveGiven = false;
  // Every PNG the program writes has the dots as received, not straightened (--raw).
  bool pngRaw = false;
  // The schedule file (--schedule), the stations whose pictures are named (--station,
  // repeatable), the radio (--rig MODEL[:DEVICE_OR_HOST]) and the wanted charts
  // (--follow FILE).
  std::optional<std::string> scheduleFile;
  std::vector<std::string> stations;
  std::string rig;
  std::optional<std::string> followFile;
  bool showHelp = false;
  bool showVersion = false;
};

// The outcome of reading the command line: the options, or an error message for the
// user (the launcher then exits with status 2).
struct LauncherParse {
  LauncherOptions options;
  std::string error;
  bool ok() const { return error.empty(); }
};

// Reads the arguments after the program name. Options take their value as the next
// argument or after "=": "--com1 /dev/ttyUSB0", "--lpt1=|lp -d fax -o raw".
LauncherParse parseLauncherOptions(const std::vector<std::string>& arguments,
                                   const DeviceMap& defaults);

std::string launcherUsage(const std::string& programName);
std::string launcherVersion();

}  // namespace vivo
