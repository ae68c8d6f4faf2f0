/*
 * Turns the command line into LauncherOptions and supplies the help and version texts. Parsing
 * starts from a device map handed in by the caller, such as the one defaultDeviceMap builds, and
 * lets options overwrite its entries. Checks that depend on several options, or on the final value
 * of one, wait until all arguments are read. Nothing here prints or exits: problems come back as
 * text in the result's `error`, and the usage and version come back as strings.
 */
#include "platform/posix/launcher.h"

#include <sys/stat.h>

#include <array>

#include "platform/posix/hamlib_rig.h"

namespace vivo {

// Port numbers count from 1 as in COM1; a number other than 1 or 2 gives nothing rather than a
// default path.
std::optional<std::string> DeviceMap::serialPath(int port) const {
  if (port == 1) return com1;
  if (port == 2) return com2;
  return std::nullopt;
}

// The string may be a device, a file or a '|COMMAND', as the usage text explains, so a caller must
// not assume that it is a path.
std::optional<std::string> DeviceMap::printerTarget(int port) const {
  if (port == 1) return lpt1;
  if (port == 2) return lpt2;
  return std::nullopt;
}

// An empty `exists` means asking the real file system; passing a function lets the choice be made
// without touching /dev. Only the printers are probed. The fallback /dev/lp0 or /dev/lp1 is
// returned without a check, so a path in the map is no promise that the device is there.
DeviceMap defaultDeviceMap(const std::function<bool(const std::string&)>& exists) {
  auto present = [&](const std::string& path) {
    if (exists) return exists(path);
    struct stat st {};
    // stat follows links and does not open the device, so probing neither needs permission to use
    // the printer nor disturbs it.
    return ::stat(path.c_str(), &st) == 0;
  };
  DeviceMap map;
  map.com1 = "/dev/ttyS0";
  map.com2 = "/dev/ttyS1";
  map.lpt1 = present("/dev/usb/lp0") ? "/dev/usb/lp0" : "/dev/lp0";
  map.lpt2 = present("/dev/usb/lp1") ? "/dev/usb/lp1" : "/dev/lp1";
  return map;
}

// Reads the arguments from left to right and returns at the first one it cannot use, with `error`
// set and the options read so far filled in. Help and version only set flags and do not stop the
// loop, so `--help --bogus` yields both showHelp and an error. A repeated value option keeps its
// last value, except --station, which collects them all.
LauncherParse parseLauncherOptions(const std::vector<std::string>& arguments,
                                   const DeviceMap& defaults) {
  LauncherParse result;
  result.options.devices = defaults;
  // Ties an option's name to the string that receives its value. The pointers lead into `result`
  // and the locals of this call, so the table must not outlive them.
  struct ValueOption {
    const char* name;
    std::string* target;
  };
  DeviceMap& d = result.options.devices;
  // Locals stand in for options whose final field is not a plain string: the table can only store
  // through a std::string pointer, and the value is carried over or interpreted afterwards.
  std::string graphics;
  bool graphicsGiven = false;
  std::string schedule, station, follow;
  LauncherOptions& o = result.options;
  const std::array<ValueOption, 10> valueOptions{{{"--com1", &d.com1},
                                                  {"--com2", &d.com2},
                                                  {"--lpt1", &d.lpt1},
                                                  {"--lpt2", &d.lpt2},
                                                  {"--graphics", &graphics},
                                                  {"--serve", &result.options.serve},
                                                  {"--schedule", &schedule},
                                                  {"--station", &station},
                                                  {"--rig", &o.rig},
                                                  {"--follow", &follow}}};
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& arg = arguments[i];
    if (arg == "--help" || arg == "-h") {
      result.options.showHelp = true;
      continue;
    }
    // The gallery address that simulation implies is not set here but after the loop, so that a
    // --serve given before or after this option wins.
    if (arg == "--simulate") {
      result.options.simulate = true;
      result.options.pngBeside = true;
      continue;
    }
    if (arg == "--png") {
      result.options.pngBeside = true;
      continue;
    }
    if (arg == "--raw") {
      result.options.pngRaw = true;
      continue;
    }
    if (arg == "--version" || arg == "-V") {
      result.options.showVersion = true;
      continue;
    }
    bool matched = false;
    for (const auto& option : valueOptions) {
      std::string name = option.name;
      std::string value;
      // The next argument is taken as the value whatever it looks like: `--com1 --png` makes
      // "--png" the path of COM1 and does not turn PNG output on.
      if (arg == name) {
        if (i + 1 >= arguments.size()) {
          result.error = "option '" + name + "' needs a value";
          return result;
        }
        value = arguments[++i];
      } else if (arg.rfind(name + "=", 0) == 0) {
        value = arg.substr(name.size() + 1);
      } else {
        continue;
      }
      matched = true;
      // A lone "|" is a printer command without the command, so it counts as no value; the test
      // applies to every option in the table.
      if (value.empty() || value == "|") {
        result.error = "option '" + name + "' needs a value";
        return result;
      }
      *option.target = value;
      // The target's address tells which option matched. The Given flags record that the user
      // named a value, which the string alone cannot show once it holds a default.
      if (option.target == &graphics) graphicsGiven = true;
      if (option.target == &d.lpt1) result.options.lpt1Given = true;
      if (option.target == &result.options.serve) result.options.serveGiven = true;
      if (option.target == &schedule) o.scheduleFile = schedule;
      if (option.target == &station) o.stations.push_back(station);
      if (option.target == &follow) o.followFile = follow;
      break;
    }
    if (matched) continue;
    // Flags are compared whole, so `--png=1` ends up here as an unknown option. Words without a
    // dash, among them the subcommand names in the usage text, are unexpected arguments to this
    // function.
    if (arg.rfind("-", 0) == 0)
      result.error = "unknown option '" + arg + "'";
    else
      result.error = "unexpected argument '" + arg + "'";
    return result;
  }
  if (!o.rig.empty() && !readRigChoice(o.rig))
    result.error =
        "option '--rig' takes MODEL[:DEVICE_OR_HOST] with Hamlib's model number, such "
        "as 2:127.0.0.1:4532, not '" +
        o.rig + "'";
  if (o.followFile && o.rig.empty()) result.error = "option '--follow' needs '--rig'";
  // Runs after the loop, so only the last --graphics value is judged.
  if (graphicsGiven && !readStyleChoice(graphics, result.options.graphics))
    result.error =
        std::string("option '--graphics' takes ") + StyleChoiceWords + ", not '" + graphics + "'";
  // serveGiven stays false here, so this default can still be told from an address the user typed.
  if (result.options.simulate && !result.options.serveGiven)
    result.options.serve = "127.0.0.1:8232";

  return result;
}

// The defaults in this text are written out by hand: the device paths must be kept in step with
// defaultDeviceMap, the simulator's gallery address with parseLauncherOptions, and a new option
// needs a line here as well as an entry there.
std::string launcherUsage(const std::string& programName) {
  return "Usage: " + programName +
         " [OPTION]...\n"
         "       " +
         programName +
         " export FILE.PCC... [--output DIR] [--raw]\n"
         "       " +
         programName +
         " view FILE.PCC [--graphics MODE] [--raw]\n"
         "       " +
         programName +
         " serve [FOLDER] [--listen ADDR:PORT]\n"
         "       " +
         programName +
         " schedule [--station CALL]... [--hours N] [--schedule FILE]\n"
         "Receives weather-fax pictures through a PK-232 radio data controller.\n"
         "Settings are kept in FAXCFG.DAT in the current folder; the options below say\n"
         "which devices stand behind the PC ports that the settings name.\n"
         "\n"
         "  --com1 PATH        serial device for COM1 (default /dev/ttyS0)\n"
         "  --com2 PATH        serial device for COM2 (default /dev/ttyS1)\n"
         "  --lpt1 TARGET      printer for LPT1 (default /dev/usb/lp0, else /dev/lp0)\n"
         "  --lpt2 TARGET      printer for LPT2 (default /dev/usb/lp1, else /dev/lp1)\n"
         "  --graphics MODE    pictures as auto (the kitty graphics protocol or sixel\n"
         "                     when the terminal has them, else braille; braille in\n"
         "                     tmux and screen), kitty, sixel or braille\n"
         "  --png              write a PNG image beside every picture file a reception\n"
         "                     saves (WX.PCC -> WX.PNG) when the picture ends\n"
         "  --serve ADDR:PORT  serve the web gallery of the current folder beside the\n"
         "                     program (as 'serve' below), at 127.0.0.1:8232 say\n"
         "  --raw              PNG images (F4, --png) with the dots as received; without\n"
         "                     it they show the chart straightened: its slant and left\n"
         "                     edge corrected and its speckles removed\n"
         "  --simulate         run against the built-in PK-232 simulator (COM1 is a\n"
         "                     pseudo-terminal, LPT1 the file PRINTER.PRN); writes a\n"
         "                     FAXCFG.DAT with the simulator's codes if none exists;\n"
         "                     implies --png and --serve 127.0.0.1:8232\n"
         "  --schedule FILE    the broadcast schedule (default SCHEDULE.TOML in the\n"
         "                     current folder, else the example installed with the\n"
         "                     program)\n"
         "  --station CALL     name every received picture by this station's slot\n"
         "                     (repeatable); a sidecar FILE.json goes beside it\n"
         "  --rig MODEL[:DEV]  the radio through Hamlib: MODEL is Hamlib's number, DEV\n"
         "                     its serial device, or HOST:PORT of rigctld for model 2\n"
         "  --follow FILE      the wanted charts; the radio is tuned a minute before\n"
         "                     each one (assigned frequency minus 1.9 kHz, USB)\n"
         "  -h, --help         show this help and exit\n"
         "  -V, --version      show the version and exit\n"
         "\n"
         "A printer TARGET is a device (/dev/usb/lp0), a file (bytes are appended) or\n"
         "'|COMMAND', a command that gets the raw bytes on its standard input, such as\n"
         "'|lp -d QUEUE -o raw'.\n"
         "\n"
         "export: writes each picture file as a PNG image (1 bit, one pixel a dot, its\n"
         "  true aspect recorded) beside it, or into DIR with --output, and prints one\n"
         "  line a file. Needs no terminal. Exit status 0 when every file was exported,\n"
         "  1 when any failed, 2 for a wrong command line.\n"
         "view: shows the whole picture once in the terminal, as wide as the terminal,\n"
         "  in kitty or sixel graphics where the terminal has them, else in braille\n"
         "  characters (--graphics as above), and exits.\n"
         "  Standard output must be a terminal.\n"
         "serve: serves a web gallery of the pictures in FOLDER (default: the current\n"
         "  folder), with the one arriving shown live, until Ctrl+C or SIGTERM, at\n"
         "  127.0.0.1:8232 unless --listen names another address (0.0.0.0:8232 for every\n"
         "  network of the computer). It reads picture files and never changes a file.\n"
         "schedule: lists the charts on the air in the next N hours (default 6) of the\n"
         "  chosen stations (all without --station), in UTC and local time, from\n"
         "  --schedule FILE, else SCHEDULE.TOML in the current folder, else the example\n"
         "  schedule installed with the program. Needs no terminal.\n"
         "\n"
         "Keys: Esc followed at once by a digit gives F1..F9 (1..9) and F10 (0), for\n"
         "terminals that keep function keys for themselves. Ctrl+C ends the program.\n";
}

// Ends with a line end, as the usage text does, so a caller can write it out as it is.
std::string launcherVersion() {
  return "vivograph 1.1\n";
}

}  // namespace vivo
