/*
 * Checks what the program makes of the settings file FAXCFG.DAT at start-up: missing, too short,
 * cut off, not a plain file, or whole, and what it then derives for the ports, the line marker and
 * the dots per line. A test puts the file into the scenario's directory, runs the program, and
 * reads the result from the station's config and from the recorded sounds, pauses and serial
 * bytes. Runs that script F10 end normally; those without keys stop when the program waits for
 * one, by which time the settings are in place.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "scenario/scenario.h"
#include "settings/settings.h"

namespace vivo::testing {
namespace {

TEST(SettingsFile, NoFileMeansDefaultsAndNoFileWritten) {
  Scenario s;
  s.keys({"F10"});
  ASSERT_TRUE(s.runProgram());
  EXPECT_EQ(s.run.station.config.settings(), Settings{});
  EXPECT_FALSE(s.files().exists("FAXCFG.DAT"));
  // The whole directory is listed, so a file left under another name would show as well.
  EXPECT_TRUE(s.files().list("*").empty());
  EXPECT_EQ(s.run.station.config.comOpenString(), "COM1:1200,N,8,1,CS0,DS0,CD0");
  EXPECT_EQ(s.run.station.config.printerDeviceName(), "LPT1:");
  EXPECT_EQ(s.run.station.config.lineMarker(), "");
  EXPECT_EQ(s.run.station.config.dotsPerLine(), 640u);
}

TEST(SettingsFile, AFileOfOneByteIsDeletedAndTheDefaultsUsed) {
  // Lengths 0 and 1 are both tried, each on a fresh scenario so that nothing carries over.
  for (const char* content : {"", "2"}) {
    Scenario s;
    s.files().put("FAXCFG.DAT", content);
    s.keys({"F10"});
    ASSERT_TRUE(s.runProgram());
    EXPECT_FALSE(s.files().exists("FAXCFG.DAT")) << '"' << content << '"';
    EXPECT_EQ(s.run.station.config.settings(), Settings{});
  }
  // A settings file the user made a link: the file it points to goes, the link stays.
  Scenario s;
  s.files().put("kept.dat", "2");
  // A relative link target is resolved from the link's own directory, so this points at the
  // kept.dat put there just before.
  std::filesystem::create_symlink("kept.dat", s.files().directory() + "/FAXCFG.DAT");
  s.keys({"F10"});
  ASSERT_TRUE(s.runProgram());
  EXPECT_FALSE(s.files().exists("kept.dat"));
  // is_symlink looks at the link itself; exists would follow it to the deleted target and say
  // false.
  EXPECT_TRUE(std::filesystem::is_symlink(s.files().directory() + "/FAXCFG.DAT"));
}

// Only a plain file is a settings file: a folder or a named pipe of that name is left
// alone (a pipe is never opened, which would wait for a writer), and the defaults are used.
TEST(SettingsFile, AFolderOrAPipeOfThatNameIsNoFileAndStays) {
  for (bool pipe : {false, true}) {
    SCOPED_TRACE(pipe ? "pipe" : "folder");
    Scenario s;
    std::string path = s.files().directory() + "/FAXCFG.DAT";
    if (pipe)
      ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
    else
      std::filesystem::create_directory(path);
    // status reads only the type and does not open the pipe, so this check cannot block.
    auto before = std::filesystem::status(path).type();
    s.keys({"F10"});
    ASSERT_TRUE(s.runProgram());
    EXPECT_EQ(s.run.station.config.settings(), Settings{});
    EXPECT_EQ(std::filesystem::status(path).type(), before);
  }
}

TEST(SettingsFile, IsReadAndDerivesThePortsMarkerAndGeometry) {
  Settings saved;
  saved.controllerParams = {3, 1, 2, 5.5f};  // GRAPHICS 5.5 picks code 6
  saved.newlineCodes = "\r\n";
  saved.resetCodes = "\x1b@";
  // Codes 5 and 6 are both filled, so rounding 5.5 down would show as "five" in the marker instead
  // of passing unnoticed.
  saved.graphicsCodes[5] = "five";
  saved.graphicsCodes[6] = "six";
  saved.comPort = "2";
  saved.printerPort = "2";
  Scenario s;
  s.files().put("FAXCFG.DAT", encodeSettingsBlock(saved));
  s.keys({"F10"});
  ASSERT_TRUE(s.runProgram());
  EXPECT_EQ(s.run.station.config.settings(), saved);
  EXPECT_EQ(s.run.station.config.comOpenString(), "COM2:1200,N,8,1,CS0,DS0,CD0");
  EXPECT_EQ(s.run.station.config.printerDeviceName(), "LPT2:");
  // The marker is the newline codes followed by the graphics code picked.
  EXPECT_EQ(s.run.station.config.lineMarker(), "\r\nsix");
  EXPECT_EQ(s.run.station.config.activeResetCodes(), "\x1b@");
  // GRAPHICS 5.5 is no mode of the table: reported, density 0.
  EXPECT_EQ(s.run.station.config.dotsPerLine(), 0u);
  // The file is read, not rewritten.
  EXPECT_EQ(s.files().contents("FAXCFG.DAT"), encodeSettingsBlock(saved));
}

TEST(SettingsFile, GraphicsHalfwayValuesPickTheEvenCode) {
  // Halves go to the even neighbour: 4.5 to 4, 5.5 and 6.5 to 6, -0.5 to 0. Rounding half up would
  // give 5 and 7 for 4.5 and 6.5. The newline codes keep their default here, so the marker is the
  // graphics code alone.
  for (auto [graphics, code] :
       {std::pair{4.5f, "four"}, {5.5f, "six"}, {6.5f, "six"}, {-0.5f, "zero"}}) {
    Settings saved;
    saved.controllerParams[3] = graphics;
    saved.graphicsCodes = {"zero", "one", "two", "three", "four", "five", "six"};
    Scenario s;
    s.files().put("FAXCFG.DAT", encodeSettingsBlock(saved));
    // No key is scripted, so this returns false; the result is ignored because only the settings
    // matter.
    s.runProgram();
    EXPECT_EQ(s.run.station.config.lineMarker(), code) << graphics;
  }
  // 7.5 rounds to 8: no code, the newline codes alone.
  Settings saved;
  // The codes run from 0 to 6, so 8 lies past the end of the table.
  saved.controllerParams[3] = 7.5f;
  saved.newlineCodes = "NL";
  saved.graphicsCodes = {"zero", "one", "two", "three", "four", "five", "six"};
  Scenario s;
  s.files().put("FAXCFG.DAT", encodeSettingsBlock(saved));
  s.runProgram();
  EXPECT_EQ(s.run.station.config.lineMarker(), "NL");
}

TEST(SettingsFile, SavingWritesTheDefaultFileByteForByteAndTwiceTheSame) {
  Scenario s;
  s.runProgram();
  saveSettings(s.run.station.config, s.files(), s.run.station.trap);
  Bytes first = s.files().contents("FAXCFG.DAT");
  // The fixed size catches a change in the encoder itself, which the next comparison cannot, since
  // it encodes its expected value the same way.
  EXPECT_EQ(first.size(), 58u);
  EXPECT_EQ(first, encodeSettingsBlock(Settings{}));
  // The second save must replace the file; appending would double it to 116 bytes.
  saveSettings(s.run.station.config, s.files(), s.run.station.trap);
  EXPECT_EQ(s.files().contents("FAXCFG.DAT"), first);
}

TEST(SettingsFile, ATruncatedFileIsReportedAndRetriedUntilTheUserGivesUp) {
  Scenario s;
  Bytes full = encodeSettingsBlock(Settings{});
  s.files().put("FAXCFG.DAT", full.substr(0, 20));
  // Esc pressed during the second report gives up; the program starts on the defaults.
  s.keyboard().press("Esc", 3000 + 2000 + 1);
  // F10 comes one step after Esc, so that Esc answers the report and F10 is left for the menu.
  s.keyboard().press("F10", 3000 + 2000 + 2);
  ASSERT_TRUE(s.runProgram());
  // Two reports: location 2 (reading the settings) and code 62, each with two beeps.
  EXPECT_EQ(s.sound().bells(), 4);
  EXPECT_EQ(s.run.station.config.settings(), Settings{});
  // Unlike a file of 0 or 1 bytes, one cut at 20 of its 58 bytes is kept unchanged.
  EXPECT_EQ(s.files().contents("FAXCFG.DAT"), full.substr(0, 20));
  EXPECT_TRUE(s.run.wakeUpDone());
}

}  // namespace
}  // namespace vivo::testing

namespace vivo::testing {
namespace {

TEST(LineGeometryAtStartUp, AnUnusablePrinterTypeIsReportedBeforeTheMainMenu) {
  struct Case {
    float prtype, graphics;
    std::size_t dotsPerLine;
  } cases[] = {{10, 4, 0}, {28, 2, 0}, {2, 9, 0}, {52, 4, 0}};
  for (const auto& c : cases) {
    Settings saved;
    saved.controllerParams[0] = c.prtype;
    saved.controllerParams[3] = c.graphics;
    Scenario s;
    s.files().put("FAXCFG.DAT", encodeSettingsBlock(saved));
    // The two steps are called directly, without going on to the main menu, so the message is
    // still on row 25 when it is checked.
    startUp(s.run);
    applySettings(s.run);
    EXPECT_EQ(s.row(25), bar(" ERROR PRTYPE IS INCORRECT ! CONSULT YOUR PK-232 MANUAL ! "))
        << c.prtype;
    // This has to be an ASSERT: the lines below index the first event, which must exist.
    ASSERT_EQ(s.sound().events().size(), 1u);
    EXPECT_EQ(s.sound().events()[0].hertz, 100);
    EXPECT_EQ(s.sound().events()[0].ticks, 10);
    // The message's pause comes before the wake-up.
    EXPECT_EQ(s.clock().pauses()[1].ms, 2000);
    EXPECT_EQ(s.serial().sent().at(0).atMs, 5000);
    EXPECT_EQ(s.run.station.config.dotsPerLine(), c.dotsPerLine) << c.prtype;
  }
}

// With no earlier good lookup the value stays 0, as in the test above; here 640 is already set,
// and printer type 10 must leave it alone.
TEST(LineGeometryAtStartUp, AFailedLookupAfterAGoodOneKeepsTheDensity) {
  Scenario s;
  s.runProgram();
  ASSERT_EQ(s.run.station.config.dotsPerLine(), 640u);
  s.run.station.config.setControllerParam(0, 10);
  // Entering at ApplySettings skips the start-up step and works on the run state as the test has
  // just changed it.
  s.runFrom(Next::ApplySettings);
  EXPECT_EQ(s.run.station.config.dotsPerLine(), 640u);
  // Type 11 gives a value other than 640, which proves that a good lookup after a failed one still
  // replaces the old density.
  s.run.station.config.setControllerParam(0, 11);
  s.runFrom(Next::ApplySettings);
  EXPECT_EQ(s.run.station.config.dotsPerLine(), 1040u);
}

}  // namespace
}  // namespace vivo::testing
