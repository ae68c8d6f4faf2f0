// The simulator's command line.

#include "sim/options.h"

#include <gtest/gtest.h>

namespace vivo::sim {
namespace {

// The list holds only what follows the program's name, so its first string is already an option,
// and an empty list is a run with no options at all.
CommandLine parse(std::initializer_list<const char*> arguments) {
  return parseCommandLine(std::vector<std::string>(arguments.begin(), arguments.end()));
}

TEST(CommandLine, DefaultsTo1200BaudOnAPseudoTerminal) {
  CommandLine c = parse({});
  ASSERT_EQ(c.action, CommandLine::Action::Run);
  // 1200 baud at ten bits a byte (start, eight data, stop) gives 120 bytes a second.
  EXPECT_EQ(c.options.controller.bytesPerSecond, 120);
  EXPECT_EQ(c.options.device, "");
  EXPECT_EQ(c.options.builtinLines, 100);
  EXPECT_EQ(c.options.controller.pictureLimit, 0);
  EXPECT_EQ(c.options.controller.lostByteRate, 0);
}

TEST(CommandLine, TakesEveryOption) {
  // Values come in both forms, as the next argument and after an equals sign. --picture is given
  // once each way, so the test also shows that a repeat adds to the list instead of replacing it.
  CommandLine c = parse({"--link",
                         "/tmp/com1",
                         "--speed",
                         "25",
                         "--picture",
                         "weather",
                         "--picture=chart.pbm",
                         "--height",
                         "48",
                         "--pictures",
                         "3",
                         "--gap",
                         "2.5",
                         "--lock-line",
                         "7",
                         "--lost-bytes",
                         "0.001",
                         "--seed",
                         "9",
                         "--codes",
                         "FAXCFG.DAT",
                         "--log",
                         "sim.log",
                         "--record",
                         "sent.bin",
                         "--awake",
                         "--silent"});
  // Printing the parser's own complaint tells which option was refused if the run is not accepted.
  ASSERT_EQ(c.action, CommandLine::Action::Run) << c.error;
  const SimulatorOptions& o = c.options;
  EXPECT_EQ(o.linkPath, "/tmp/com1");
  // --speed is a multiple of the 1200-baud rate: 25 times 120 is 3000.
  EXPECT_EQ(o.controller.bytesPerSecond, 3000);
  EXPECT_EQ(o.pictures, (std::vector<std::string>{"weather", "chart.pbm"}));
  EXPECT_EQ(o.builtinLines, 48);
  EXPECT_EQ(o.controller.pictureLimit, 3);
  EXPECT_EQ(o.controller.gapSeconds, 2.5);
  EXPECT_EQ(o.controller.lockLine, 7);
  // 0.001 has no exact binary form, so this equality holds only if the text is converted to the
  // same double as the literal and kept at that precision.
  EXPECT_EQ(o.controller.lostByteRate, 0.001);
  EXPECT_EQ(o.controller.seed, 9u);
  EXPECT_EQ(o.codesPath, "FAXCFG.DAT");
  EXPECT_EQ(o.logPath, "sim.log");
  EXPECT_EQ(o.recordPath, "sent.bin");
  EXPECT_TRUE(o.controller.awake);
  EXPECT_TRUE(o.controller.silent);
}

TEST(CommandLine, ADeviceRunsAtItsOwnSpeedUnlessToldSlower) {
  CommandLine c = parse({"--device", "/dev/ttyUSB0", "--baud", "9600"});
  ASSERT_EQ(c.action, CommandLine::Action::Run);
  EXPECT_EQ(c.options.device, "/dev/ttyUSB0");
  // With no speed option the rate follows from the baud rate: 9600 / 10 = 960.
  EXPECT_EQ(c.options.controller.bytesPerSecond, 960);
  // An explicit rate below what the line can carry is kept as given: 100 is under the 120 of a
  // 1200-baud line.
  EXPECT_EQ(parse({"--device", "/dev/ttyS0", "--bytes-per-second", "100"})
                .options.controller.bytesPerSecond,
            100);
}

TEST(CommandLine, RefusesWhatItCannotDo) {
  struct Case {
    std::vector<std::string> arguments;
    // A fragment that must occur somewhere in the error, so the wording around it may change
    // without breaking the test.
    const char* complaint;
  };
  // Some cases are wrong in a single value, others only in combination. On a device, --speed 2
  // asks for 240 bytes a second where 1200 baud carries 120. --demo is tried both before and after
  // another option, since the refusal must not depend on the order.
  const Case cases[] = {
      {{"--frobnicate"}, "unknown option '--frobnicate'"},
      {{"--speed"}, "needs a number"},
      {{"--speed", "fast"}, "not 'fast'"},
      {{"--speed", "0"}, "above 0"},
      {{"--bytes-per-second", "0"}, "from 1"},
      {{"--lost-bytes", "1.5"}, "from 0 to 1"},
      {{"--gap", "-1"}, "--gap"},
      {{"--height", "0"}, "--height"},
      {{"--height", "4.5"}, "whole number"},
      {{"--baud", "1234"}, "one of"},
      {{"--link"}, "needs a path"},
      {{"--device", "/dev/ttyS0", "--link", "x"}, "cannot go with --device"},
      {{"--device", "/dev/ttyS0", "--speed", "2"}, "faster than a 1200-baud line"},
      {{"--demo"}, "needs a path"},
      {{"--demo", ".", "--gap", "1"}, "--demo takes no other option"},
      {{"--awake", "--demo=."}, "--demo takes no other option"},
  };
  for (const Case& c : cases) {
    CommandLine result = parseCommandLine(c.arguments);
    // The first argument labels a failure, so each case needs at least one. EXPECT rather than
    // ASSERT lets the remaining cases run after a failure.
    EXPECT_EQ(result.action, CommandLine::Action::Error) << c.arguments[0];
    EXPECT_NE(result.error.find(c.complaint), std::string::npos) << result.error;
  }
}

TEST(CommandLine, HelpVersionAndWritingTheSettings) {
  EXPECT_EQ(parse({"--help"}).action, CommandLine::Action::Help);
  EXPECT_EQ(parse({"--version"}).action, CommandLine::Action::Version);
  // The path belongs to the action itself and lands in settingsPath, apart from the simulator's
  // options; the folder given to --demo is likewise kept in demoFolder.
  CommandLine c = parse({"--write-settings", "work/FAXCFG.DAT"});
  EXPECT_EQ(c.action, CommandLine::Action::WriteSettings);
  EXPECT_EQ(c.settingsPath, "work/FAXCFG.DAT");
  CommandLine demo = parse({"--demo", "work"});
  EXPECT_EQ(demo.action, CommandLine::Action::Demo);
  EXPECT_EQ(demo.demoFolder, "work");
  EXPECT_NE(usageText().find("--lost-bytes"), std::string::npos);
}

}  // namespace
}  // namespace vivo::sim
