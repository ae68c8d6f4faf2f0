/*
 * Turns the command line into one CommandLine value: an action, the simulator options, and an
 * error text when something is wrong. Arguments are read from left to right, each value being
 * converted and range-checked as it is met. Rules that involve several options, and the final
 * pace, are settled after the loop, because the options may come in any order. Nothing is opened
 * or written here; the caller acts on the result.
 */
#include "sim/options.h"

#include <cmath>
#include <cstdlib>
#include <optional>

namespace vivo::sim {

namespace {

// Accepts text only when strtod uses it up to the end: "0.5" and "1e3" pass, while "5x" fails at
// the x and "abc" fails because nothing was converted. The isfinite test turns away "nan", "inf"
// and values too large for a double, so the range checks below compare ordinary numbers.
std::optional<double> number(const std::string& text) {
  if (text.empty()) return std::nullopt;
  char* end = nullptr;
  double value = std::strtod(text.c_str(), &end);
  if (*end != '\0' || !std::isfinite(value)) return std::nullopt;
  return value;
}

// Reads base 10 only, so "010" is ten, and "0x10" and "1.5" are refused at the first character
// that is no digit.
std::optional<long long> whole(const std::string& text) {
  if (text.empty()) return std::nullopt;
  char* end = nullptr;
  long long value = std::strtoll(text.c_str(), &end, 10);
  if (*end != '\0') return std::nullopt;
  return value;
}

}  // namespace

// The defaults, and the demo's pace and gap, are repeated here by hand; a change to
// DemoBytesPerSecond (3000, 25 times 120) or DemoGapSeconds needs the same change in this text.
std::string usageText() {
  return R"(Usage: vivograph-sim [OPTION]...
Behaves as a PK-232 controller receiving fax pictures, on a new pseudo-terminal (its path
is printed on the first line of the output) or on a serial device.

Line:
  --link PATH             also make PATH a symbolic link to the pseudo-terminal
  --device PATH           use this serial device instead (a null-modem cable to the
                          computer that runs vivograph)
  --baud N                speed of the serial device (default 1200)
Pace:
  --speed FACTOR          send FACTOR times as fast as 1200 baud (120 bytes a second)
  --bytes-per-second N    send N bytes a second
  --gap SECONDS           silence between pictures, and before the first one when the
                          program waits for the next picture (default 5)
  --lost-bytes RATE       lose this share of the picture bytes, e.g. 0.001
  --seed N                seed of the lost bytes (default 1)
Pictures:
  --picture NAME          weather, test, or a PBM file (plain or raw); repeat for a
                          sequence sent in turn (default: weather, then test)
  --height LINES          height of the built-in pictures in lines of 8 dots
                          (default 100: 800 dot rows)
  --pictures N            stop sending after N pictures (default: never)
  --lock-line N           the line of the picture in progress at which LOCK starts
                          (default: its middle)
  --codes FILE            take the printer codes from this FAXCFG.DAT instead of the
                          built-in Epson set (newline CR LF, reset ESC @, graphics
                          ESC * m n1 n2)
Records:
  --log FILE              write every command received, with its time, to FILE
  --record FILE           write a copy of every byte sent to the program to FILE
Other:
  --demo FOLDER           the demo of vivograph --simulate, which starts it: writes a
                          FAXCFG.DAT with the simulator's codes in FOLDER unless one is
                          there, sends at 25 times 1200 baud with 3 s between pictures,
                          logs the commands to FOLDER/PK232SIM.LOG, prints the
                          pseudo-terminal's path and then FOLDER/PRINTER.PRN (the
                          printer file for LPT1) and runs until it is stopped; it takes
                          no other option
  --awake                 start in command mode, as if woken with "*" already
  --silent                answer nothing and send nothing, as a controller that is
                          switched off (the commands received are still logged)
  --write-settings FILE   write a FAXCFG.DAT with the simulator's codes to FILE and end
  --help                  show this help and end
  --version               show the version and end
)";
}

// A repeated option replaces its earlier value, except --picture, which adds to the sequence.
// --help and --version return at once, so mistakes after them go unreported, but a mistake before
// them is reported first.
CommandLine parseCommandLine(const std::vector<std::string>& arguments) {
  CommandLine result;
  SimulatorOptions& o = result.options;
  // Kept apart from the options until the loop ends, since the default and the upper limit depend
  // on --device and --baud, which may come later.
  std::optional<double> bytesPerSecond;
  // Returns a copy of the result, so that a caller can report and leave in one statement.
  auto fail = [&result](const std::string& message) {
    result.action = CommandLine::Action::Error;
    result.error = message;
    return result;
  };
  std::size_t optionsBesideDemo = 0;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    std::string option = arguments[i];
    // Matches by prefix because "=value" is not split off yet. The folder in "--demo DIR" is not
    // counted, since takeValue() steps over it.
    if (option.rfind("--demo", 0) != 0) ++optionsBesideDemo;
    std::string value;
    bool hasValue = false;
    // Splits at the first equals sign only, so "--log=a=b" names the file "a=b".
    if (auto equals = option.find('='); option.rfind("--", 0) == 0 && equals != std::string::npos) {
      value = option.substr(equals + 1);
      option = option.substr(0, equals);
      hasValue = true;
    }
    // Without "=value" the next argument is taken whatever it looks like, so "--gap -1" reaches
    // the range check as -1. Advancing i keeps the loop from reading the value as an option.
    auto takeValue = [&]() -> bool {
      if (hasValue) return true;
      if (i + 1 >= arguments.size()) return false;
      value = arguments[++i];
      return true;
    };
    auto needs = [&](const char* what) { return "option " + option + " needs " + what; };

    if (option == "--help" || option == "-h") {
      result.action = CommandLine::Action::Help;
      return result;
    }
    if (option == "--version") {
      result.action = CommandLine::Action::Version;
      return result;
    }
    if (option == "--awake") {
      o.controller.awake = true;
      continue;
    }
    if (option == "--silent") {
      o.controller.silent = true;
      continue;
    }
    if (option == "--link" || option == "--device" || option == "--codes" || option == "--log" ||
        option == "--record" || option == "--picture" || option == "--write-settings" ||
        option == "--demo") {
      // The empty test catches "--link=" and an empty argument, for which takeValue() succeeds.
      if (!takeValue() || value.empty()) return fail(needs("a path"));
      if (option == "--link") o.linkPath = value;
      if (option == "--device") o.device = value;
      if (option == "--codes") o.codesPath = value;
      if (option == "--log") o.logPath = value;
      if (option == "--record") o.recordPath = value;
      if (option == "--picture") o.pictures.push_back(value);
      // Only records the choice; the loop goes on, so a mistake in a later argument is still
      // found.
      if (option == "--demo") {
        result.action = CommandLine::Action::Demo;
        result.demoFolder = value;
        continue;
      }
      if (option == "--write-settings") {
        result.action = CommandLine::Action::WriteSettings;
        result.settingsPath = value;
      }
      continue;
    }
    if (option == "--speed" || option == "--bytes-per-second" || option == "--gap" ||
        option == "--lost-bytes") {
      if (!takeValue()) return fail(needs("a number"));
      std::optional<double> v = number(value);
      if (!v) return fail(needs("a number") + ", not '" + value + "'");
      // Both pace options set the same variable, so the last one given wins. They share an upper
      // limit too: 10000 times 120 is 1200000 bytes a second. A speed of 2.5 gives 300.
      if (option == "--speed") {
        if (*v <= 0 || *v > 10000) return fail("--speed must be above 0 and at most 10000");
        bytesPerSecond = *v * 120;
      } else if (option == "--bytes-per-second") {
        if (*v < 1 || *v > 1.2e6) return fail("--bytes-per-second must be from 1 to 1200000");
        bytesPerSecond = *v;
      } else if (option == "--gap") {
        if (*v < 0 || *v > 86400) return fail("--gap must be from 0 to 86400 seconds");
        o.controller.gapSeconds = *v;
      } else {
        if (*v < 0 || *v > 1) return fail("--lost-bytes must be from 0 to 1");
        o.controller.lostByteRate = *v;
      }
      continue;
    }
    if (option == "--baud" || option == "--height" || option == "--pictures" ||
        option == "--lock-line" || option == "--seed") {
      if (!takeValue()) return fail(needs("a whole number"));
      std::optional<long long> v = whole(value);
      if (!v) return fail(needs("a whole number") + ", not '" + value + "'");
      if (option == "--baud") {
        if (!isSupportedBaud(static_cast<int>(*v)))
          return fail("--baud must be one of 300 600 1200 2400 4800 9600 19200 38400 57600 115200");
        o.baud = static_cast<int>(*v);
      } else if (option == "--height") {
        // Compared as long long before narrowing to int; otherwise 4294967297 could pass as 1.
        if (*v < 1 || *v > 10000) return fail("--height must be from 1 to 10000 lines");
        o.builtinLines = static_cast<int>(*v);
      } else if (option == "--pictures") {
        if (*v < 0 || *v > 1000000) return fail("--pictures must be from 0 to 1000000");
        o.controller.pictureLimit = static_cast<int>(*v);
      } else if (option == "--lock-line") {
        // The middle of the picture, -1 in the configuration, is had by leaving the option out; 0
        // is the first line.
        if (*v < 0 || *v > 100000) return fail("--lock-line must be from 0 to 100000");
        o.controller.lockLine = static_cast<int>(*v);
      } else {
        // The seed is unsigned, and a negative number would turn into a huge one in the cast.
        if (*v < 0) return fail("--seed must not be negative");
        o.controller.seed = static_cast<std::uint64_t>(*v);
      }
      continue;
    }
    return fail("unknown option '" + option + "'");
  }

  // Checked after the loop so that the order does not matter: "--awake --demo DIR" is refused like
  // "--demo DIR --awake".
  if (result.action == CommandLine::Action::Demo && optionsBesideDemo > 0)
    return fail("--demo takes no other option");
  if (!o.device.empty() && !o.linkPath.empty())
    return fail("--link makes a link to a pseudo-terminal; it cannot go with --device");
  // With 8N1 a byte takes ten bits on the line: a start bit, eight data bits and a stop bit. 1200
  // baud thus carries 120 bytes a second.
  double lineLimit = o.baud / 10.0;
  if (bytesPerSecond) {
    // The limit holds for a real serial device only. At 9600 baud it is 960 bytes a second, so
    // --speed 10, which is 1200, is refused with --device but accepted on a pseudo-terminal.
    if (!o.device.empty() && *bytesPerSecond > lineLimit)
      return fail("that pace is faster than a " + std::to_string(o.baud) +
                  "-baud line can carry; raise --baud");
    o.controller.bytesPerSecond = *bytesPerSecond;
  } else {
    // Without a pace option a serial device is filled to its full rate, 960 bytes a second at 9600
    // baud, while a pseudo-terminal keeps the pace of 1200 baud whatever --baud says.
    o.controller.bytesPerSecond = o.device.empty() ? 120 : lineLimit;
  }
  return result;
}

}  // namespace vivo::sim
