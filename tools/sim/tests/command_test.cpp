// The controller's command mode: waking, echo, answers, the switch to command mode,
// and the command log.

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

#include "sim/controller.h"
#include "sim/pacer.h"
#include "sim_test_support.h"

namespace vivo::sim {
namespace {

using namespace testing;

class CommandMode : public ::testing::Test {
 protected:
  explicit CommandMode(bool awake = true, bool silent = false) {
    ControllerConfig config;
    config.awake = awake;
    config.silent = silent;
    config.bytesPerSecond = 1000;
    config.gapSeconds = 1;
    controller = std::make_unique<Controller>(config, PictureBook({pictureSpec("test")}, 4));
    controller->onCommand = [this](Micros at, const std::string& entry) {
      log.push_back(entry);
      times.push_back(at);
    };
  }
  // Sends bytes at `at` (by default a second after the last call) and returns what the
  // controller answers within a second.
  Bytes send(std::string_view bytes, Micros at = -1) {
    if (at >= 0) now = at;
    controller->receive(bytes, now);
    now += Second;
    return pacer.take(*controller, now);
  }
  std::unique_ptr<Controller> controller;
  Pacer pacer{1000};
  Micros now = 0;
  std::vector<std::string> log;
  std::vector<Micros> times;
};

struct Exchange {
  const char* typed;
  const char* answered;
};

class Answers : public CommandMode, public ::testing::WithParamInterface<Exchange> {};

TEST_P(Answers, AreEchoedAndAnsweredAsTheControllerDoes) {
  EXPECT_EQ(send(GetParam().typed), GetParam().answered);
}

INSTANTIATE_TEST_SUITE_P(
    Lines, Answers,
    ::testing::Values(Exchange{"FAX\r", "FAX\r\ncmd:"}, Exchange{"\r", "\r\ncmd:"},
                      Exchange{"echo off\r", "echo off\r\nECHO was ON\r\ncmd:"},
                      Exchange{"ECHO\r", "ECHO\r\nECHO ON\r\ncmd:"},
                      Exchange{"FAXNEG MAYBE\r", "FAXNEG MAYBE\r\n?bad\r\ncmd:"},
                      Exchange{"PRTYPE\r", "PRTYPE\r\nPRTYPE 2\r\ncmd:"},
                      Exchange{"PRTYPE 3\r", "PRTYPE 3\r\nPRTYPE was 2\r\ncmd:"},
                      Exchange{"PRTYPE 10\r", "PRTYPE 10\r\n?bad\r\ncmd:"},
                      Exchange{"PRTYPE 52\r", "PRTYPE 52\r\n?bad\r\ncmd:"},
                      Exchange{"GRAPHICS 7\r", "GRAPHICS 7\r\n?bad\r\ncmd:"},
                      Exchange{"GRAPHICS 0\r", "GRAPHICS 0\r\nGRAPHICS was 4\r\ncmd:"},
                      Exchange{"JUSTIFY 25\r", "JUSTIFY 25\r\nJUSTIFY was 0\r\ncmd:"},
                      Exchange{"JUSTIFY 26\r", "JUSTIFY 26\r\n?bad\r\ncmd:"},
                      Exchange{"JUSTIFY 3.5\r", "JUSTIFY 3.5\r\n?bad\r\ncmd:"},
                      Exchange{"JUSTIFY 7X\r", "JUSTIFY 7X\r\n?bad\r\ncmd:"},
                      Exchange{"JUSTIFY \r", "JUSTIFY \r\nJUSTIFY 0\r\ncmd:"},
                      Exchange{"FSPEED-1\r", "FSPEED-1\r\n?bad\r\ncmd:"},
                      Exchange{"LOCK NOW\r", "LOCK NOW\r\n?bad\r\ncmd:"},
                      Exchange{"HELLO\r", "HELLO\r\n?What?\r\ncmd:"},
                      Exchange{"  fax  \r", "  fax  \r\ncmd:"},
                      // Backspace takes back the last character.
                      Exchange{"FAZ\bX\r", "FAZ\b \bX\r\ncmd:"},
                      // Three Ctrl-C throw the line away and give a fresh prompt.
                      Exchange{"FA\x03\x03\x03X\r", "FA\r\ncmd:X\r\n?What?\r\ncmd:"},
                      // Fewer than three do nothing but vanish.
                      Exchange{"\x03\x03"
                               "FAX\r",
                               "FAX\r\ncmd:"}));

TEST_F(CommandMode, StopsEchoingAfterEchoOff) {
  send("ECHO OFF\r");
  EXPECT_EQ(send("FAX\r"), "\r\ncmd:");
  EXPECT_EQ(send("WIDESHFT ON\r"), "\r\nWIDESHFT was OFF\r\ncmd:");
  EXPECT_EQ(send("ECHO ON\r"), "\r\nECHO was OFF\r\ncmd:");
  EXPECT_EQ(send("FAX\r"), "FAX\r\ncmd:");
}

TEST_F(CommandMode, RemembersWhatItWasTold) {
  send(line("FULLDUP ON") + line("WIDESHFT ON") + line("LEFTRITE ON") + line("FAXNEG ON") +
       line("PRTYPE 3") + line("FSPEED 1") + line("ASPECT 4") + line("GRAPHICS 1") +
       line("JUSTIFY 12") + line("VHF ON") + line("VHF OFF"));
  const ControllerState& s = controller->state();
  EXPECT_TRUE(s.fulldup);
  EXPECT_TRUE(s.wideshft);
  EXPECT_TRUE(s.leftrite);
  EXPECT_TRUE(s.faxneg);
  EXPECT_FALSE(s.vhf);
  EXPECT_EQ(s.prtype, 3);
  EXPECT_EQ(s.fspeed, 1);
  EXPECT_EQ(s.aspect, 4);
  EXPECT_EQ(s.graphics, 1);
  EXPECT_EQ(s.justify, 12);
  EXPECT_EQ(controller->dotsPerLine(), 120 * 13);
}

class Asleep : public CommandMode {
 protected:
  Asleep() : CommandMode(false) {}
};

TEST_F(Asleep, WakesOnlyOnAStarWithItsSignOnAndPrompt) {
  EXPECT_EQ(send("hello\r\x03\x03\x03"), "");
  EXPECT_EQ(controller->mode(), Controller::Mode::Asleep);
  EXPECT_EQ(send("*"), Bytes(Controller::SignOn) + "cmd:");
  EXPECT_EQ(controller->mode(), Controller::Mode::Command);
  // The program's two further stars of the wake-up are typed characters now; the lone
  // carriage return at the start of the set-up ends them as a line the controller does
  // not know.
  EXPECT_EQ(send("**"), "**");
  EXPECT_EQ(send("\r"), "\r\n?What?\r\ncmd:");
  EXPECT_EQ(log, (std::vector<std::string>{"*", "**"}));
}

// A controller switched off: the wake-up, the set-up and fax reception get no byte back,
// and what the program sent is still in the log.
class Silent : public CommandMode {
 protected:
  Silent() : CommandMode(false, true) {}
};

TEST_F(Silent, AnswersNothingAndSendsNoPicture) {
  EXPECT_EQ(send("*"), "");
  EXPECT_EQ(send("**\r\x03\x03\x03"), "");
  EXPECT_EQ(send("FAX\rTRANS\r"), "");
  now += 600 * Second;
  EXPECT_EQ(pacer.take(*controller, now), "");
  EXPECT_EQ(controller->readyAt(), Never);
  EXPECT_EQ(log.front(), "*");
  EXPECT_EQ(log.back(), "TRANS");
}

TEST_F(Asleep, LogsTheProgramsWholeSetUpInOrderWithTimes) {
  send("***", 0);
  send(setUpSequence(2, 2, 2, 4), 5 * Second);
  send(line("FAX") + line("LOCK") + line("TRANS"), 9 * Second);
  send(EnterCommandMode, 20 * Second);
  send(line("FAXNEG ON") + line("TRANS"), 22 * Second);
  send(Bytes(EnterCommandMode) + line("RCVE"), 30 * Second);

  std::vector<std::string> expected = {
      "*",           "**",        "^C^C^C",   "FAX",      "FULLDUP ON", "ECHO OFF",
      "WIDESHFT ON", "PRTYPE 2",  "FSPEED 2", "ASPECT 2", "GRAPHICS 4", "PRCON OFF",
      "PRFAX OFF",   "PROUT OFF", "VHF OFF",  "FAX",      "LOCK",       "TRANS",
      "^C^C^C",      "FAXNEG ON", "TRANS",    "^C^C^C",   "RCVE"};
  EXPECT_EQ(log, expected);
  ASSERT_EQ(times.size(), expected.size());
  EXPECT_EQ(times[0], 0);
  EXPECT_EQ(times[1], 5 * Second);
  EXPECT_EQ(times[15], 9 * Second);
  EXPECT_EQ(times[18], 20 * Second);
  EXPECT_EQ(times.back(), 30 * Second);
  EXPECT_FALSE(controller->state().receiving);
}

TEST(CommandLog, WritesControlBytesReadably) {
  EXPECT_EQ(printable("JUSTIFY 3"), "JUSTIFY 3");
  EXPECT_EQ(printable(std::string("A\x1b\x00\xff\\", 5)), "A\\x1B\\x00\\xFF\\x5C");
}

// TRANS from a program whose set-up the simulator cannot frame (here: a settings file
// without printer codes) gets the hint to write matching settings first.
TEST(FaxStart, WithoutCodesToFrameThePicturesTheHintIsGiven) {
  struct Case {
    std::optional<PrinterCodes> codes;
    bool hint;
  } cases[] = {{std::nullopt, false}, {PrinterCodes{}, true}};
  for (const Case& c : cases) {
    ControllerConfig config;
    config.awake = true;
    config.codes = c.codes;
    Controller controller(config, PictureBook({pictureSpec("test")}, 4));
    std::vector<std::string> notes;
    controller.onNote = [&](Micros, const std::string& text) { notes.push_back(text); };
    controller.receive("FAX\rTRANS\r", 0);
    bool hinted = std::any_of(notes.begin(), notes.end(), [](const std::string& n) {
      return n.find("vivograph-sim --write-settings FAXCFG.DAT") != std::string::npos;
    });
    EXPECT_EQ(hinted, c.hint);
  }
}

}  // namespace
}  // namespace vivo::sim
