/*
 * Checks how the command line becomes a set of launcher options. Each parse starts from a device
 * map built without looking at the real machine, and the arguments then override single entries.
 * The result carries either the options or an error text, so tests of valid input check ok() or go
 * straight to the options, and the table of mistakes compares the error word for word. The usage
 * and version texts are checked here too.
 */
#include "platform/posix/launcher.h"

#include <gtest/gtest.h>

namespace vivo {
namespace {

// The function passed in answers whether a path exists. Always saying no gives the same map on
// every machine, whatever printers it has.
DeviceMap defaults() {
  return defaultDeviceMap([](const std::string&) { return false; });
}

TEST(Launcher, DefaultsAreTheUsualLinuxDevices) {
  DeviceMap none = defaults();
  EXPECT_EQ(none.com1, "/dev/ttyS0");
  EXPECT_EQ(none.com2, "/dev/ttyS1");
  EXPECT_EQ(none.lpt1, "/dev/lp0");
  EXPECT_EQ(none.lpt2, "/dev/lp1");
  // With a USB printer present only the first printer port moves to it; the second keeps its usual
  // device. Ports are numbered from 1, so printer 0 has no target, and neither has serial port 3.
  DeviceMap usb = defaultDeviceMap([](const std::string& p) { return p == "/dev/usb/lp0"; });
  EXPECT_EQ(usb.lpt1, "/dev/usb/lp0");
  EXPECT_EQ(usb.lpt2, "/dev/lp1");
  EXPECT_EQ(none.serialPath(1), "/dev/ttyS0");
  EXPECT_FALSE(none.serialPath(3).has_value());
  EXPECT_FALSE(none.printerTarget(0).has_value());
}

// Every row spells out all four devices, so an option that also changed a neighbour's entry would
// be caught. An empty StyleChoice means that no graphics style was asked for.
struct OptionCase {
  std::vector<std::string> args;
  std::string com1, com2, lpt1, lpt2;
  StyleChoice graphics;
};

TEST(Launcher, OptionsSetTheDeviceMap) {
  // A value may follow as the next argument or after an equals sign. When an option is repeated
  // the last one wins, so --com1 a --com1 b leaves b. A printer value starting with a bar is a
  // command and is kept whole, blanks included.
  const OptionCase cases[] = {
      {{}, "/dev/ttyS0", "/dev/ttyS1", "/dev/lp0", "/dev/lp1", StyleChoice{}},
      {{"--com1", "/dev/ttyUSB0"},
       "/dev/ttyUSB0",
       "/dev/ttyS1",
       "/dev/lp0",
       "/dev/lp1",
       StyleChoice{}},
      {{"--com2=/dev/pts/3", "--lpt1", "|lp -d fax -o raw"},
       "/dev/ttyS0",
       "/dev/pts/3",
       "|lp -d fax -o raw",
       "/dev/lp1",
       StyleChoice{}},
      {{"--lpt2=printout.prn", "--graphics", "braille"},
       "/dev/ttyS0",
       "/dev/ttyS1",
       "/dev/lp0",
       "printout.prn",
       PictureStyle::Braille},
      {{"--graphics=sixel", "--com1", "a", "--com1", "b"},
       "b",
       "/dev/ttyS1",
       "/dev/lp0",
       "/dev/lp1",
       PictureStyle::Sixel},
      {{"--graphics", "kitty"},
       "/dev/ttyS0",
       "/dev/ttyS1",
       "/dev/lp0",
       "/dev/lp1",
       PictureStyle::Kitty},
  };
  for (const OptionCase& c : cases) {
    LauncherParse p = parseLauncherOptions(c.args, defaults());
    ASSERT_TRUE(p.ok()) << p.error;
    EXPECT_EQ(p.options.devices.com1, c.com1);
    EXPECT_EQ(p.options.devices.com2, c.com2);
    EXPECT_EQ(p.options.devices.lpt1, c.lpt1);
    EXPECT_EQ(p.options.devices.lpt2, c.lpt2);
    EXPECT_EQ(p.options.graphics, c.graphics);
    EXPECT_FALSE(p.options.showHelp);
  }
}

TEST(Launcher, PngBesideReceivedPicturesIsAskedForOrComesWithTheDemo) {
  const std::pair<std::vector<std::string>, bool> cases[] = {
      {{}, false}, {{"--png"}, true}, {{"--simulate"}, true}, {{"--com1", "/dev/ttyUSB0"}, false}};
  for (const auto& [args, png] : cases) {
    LauncherParse p = parseLauncherOptions(args, defaults());
    ASSERT_TRUE(p.ok()) << p.error;
    // The first row has no arguments, so args[0] may be read only after the check for empty.
    EXPECT_EQ(p.options.pngBeside, png) << (args.empty() ? "" : args[0]);
  }
}

TEST(Launcher, TheGalleryBesideTheProgramIsAskedForOrComesWithTheDemo) {
  // The demo brings a gallery address of its own on the loopback interface, but an address given
  // with --serve replaces it.
  const std::pair<std::vector<std::string>, std::string> cases[] = {
      {{}, ""},
      {{"--serve", "0.0.0.0:8232"}, "0.0.0.0:8232"},
      {{"--serve=127.0.0.1:9000"}, "127.0.0.1:9000"},
      {{"--simulate"}, "127.0.0.1:8232"},
      {{"--simulate", "--serve", "0.0.0.0:80"}, "0.0.0.0:80"}};
  for (const auto& [args, serve] : cases) {
    LauncherParse p = parseLauncherOptions(args, defaults());
    ASSERT_TRUE(p.ok()) << p.error;
    EXPECT_EQ(p.options.serve, serve) << (args.empty() ? "" : args[0]);
  }
  EXPECT_FALSE(parseLauncherOptions({"--serve"}, defaults()).ok());
}

TEST(Launcher, RawAsksForThePngsWithTheDotsAsReceived) {
  // Asking for PNGs does not bring raw dots with it; --raw is a switch of its own and leaves
  // pngBeside set.
  EXPECT_FALSE(parseLauncherOptions({"--png"}, defaults()).options.pngRaw);
  LauncherParse p = parseLauncherOptions({"--png", "--raw"}, defaults());
  ASSERT_TRUE(p.ok()) << p.error;
  EXPECT_TRUE(p.options.pngRaw);
  EXPECT_TRUE(p.options.pngBeside);
  std::string usage = launcherUsage("vivograph");
  // The two blanks after --raw match its line in the list of options; the other two strings match
  // the synopsis lines, where a bracket follows.
  for (const char* word : {"--raw  ", "[--output DIR] [--raw]", "[--graphics MODE] [--raw]"})
    EXPECT_NE(usage.find(word), std::string::npos) << word;
}

TEST(Launcher, HelpAndVersion) {
  EXPECT_TRUE(parseLauncherOptions({"--help"}, defaults()).options.showHelp);
  EXPECT_TRUE(parseLauncherOptions({"-h"}, defaults()).options.showHelp);
  EXPECT_TRUE(parseLauncherOptions({"--version"}, defaults()).options.showVersion);
  std::string usage = launcherUsage("vivograph");
  // Only key phrases are looked for, so the wording around them can change freely.
  for (const char* word : {"--com1", "--com2", "--lpt1", "--lpt2", "--graphics", "|COMMAND", "Esc",
                           "--png", " export FILE.PCC... [--output DIR]", " view FILE.PCC",
                           "Exit status 0", "Standard output must be a terminal"})
    EXPECT_NE(usage.find(word), std::string::npos) << word;
  // Compared in full, line feed included, so a new version number has to be changed here as well.
  EXPECT_EQ(launcherVersion(), "vivograph 1.1\n");
}

// Unlike the device options, --station adds to a list at each use and keeps the order given. The
// rig text is stored as typed, and an option that was not given leaves its field unset.
TEST(Launcher, TheScheduleOptions) {
  LauncherParse p =
      parseLauncherOptions({"--station", "NMF", "--station=GYA", "--schedule", "MY.TOML", "--rig",
                            "2:127.0.0.1:4532", "--follow=WANTED.TOML"},
                           defaults());
  ASSERT_TRUE(p.ok()) << p.error;
  EXPECT_EQ(p.options.stations, (std::vector<std::string>{"NMF", "GYA"}));
  EXPECT_EQ(p.options.scheduleFile, "MY.TOML");
  EXPECT_EQ(p.options.rig, "2:127.0.0.1:4532");
  EXPECT_EQ(p.options.followFile, "WANTED.TOML");
  LauncherParse none = parseLauncherOptions({}, defaults());
  EXPECT_TRUE(none.options.stations.empty());
  EXPECT_FALSE(none.options.scheduleFile);
}

// A value can be missing in three ways: no argument follows, nothing stands after the equals sign,
// or a printer command is a bare bar. The rig text is already checked here, so ic7300 fails at the
// command line and not at the first tuning. The --follow row is an error of combination: its value
// is fine, but without --rig it is refused.
TEST(Launcher, MistakesAreClearErrors) {
  struct Case {
    std::vector<std::string> args;
    std::string error;
  } cases[] = {
      {{"--colour"}, "unknown option '--colour'"},
      {{"-x"}, "unknown option '-x'"},
      {{"--com1"}, "option '--com1' needs a value"},
      {{"--lpt1="}, "option '--lpt1' needs a value"},
      {{"--lpt1", "|"}, "option '--lpt1' needs a value"},
      {{"FAXCFG.DAT"}, "unexpected argument 'FAXCFG.DAT'"},
      {{"--graphics", "ascii"},
       "option '--graphics' takes auto, kitty, sixel or braille, not 'ascii'"},
      {{"--rig", "ic7300"},
       "option '--rig' takes MODEL[:DEVICE_OR_HOST] with Hamlib's model number, such as "
       "2:127.0.0.1:4532, not 'ic7300'"},
      {{"--follow", "WANTED.TOML"}, "option '--follow' needs '--rig'"},
      {{"--station"}, "option '--station' needs a value"},
  };
  for (const Case& c : cases) {
    LauncherParse p = parseLauncherOptions(c.args, defaults());
    EXPECT_FALSE(p.ok());
    EXPECT_EQ(p.error, c.error);
  }
}

}  // namespace
}  // namespace vivo
