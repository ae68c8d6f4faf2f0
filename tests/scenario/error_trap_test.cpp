#include <gtest/gtest.h>

#include "console/console.h"
#include "scenario/scenario.h"

namespace vivo::testing {
namespace {

using memory::Device;

const char* const WakeUpMessage = " ERROR:INCORRECT COM PORT OR PK - 232 NOT ON ";

TEST(WakeUp, SendsThreeStarsEachFollowedByAThousandCounts) {
  Scenario s;
  s.runProgram();
  const auto& events = s.serial().events();
  ASSERT_EQ(events.size(), 2u);
  EXPECT_TRUE(events[0].opened);
  EXPECT_EQ(events[0].name, "COM1:1200,N,8,1,CS0,DS0,CD0");
  EXPECT_EQ(events[0].atMs, 3000);
  EXPECT_FALSE(events[1].opened);
  EXPECT_EQ(events[1].atMs, 6000);
  const auto& sent = s.serial().sent();
  ASSERT_EQ(sent.size(), 3u);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(sent[i].bytes, "*");
    EXPECT_EQ(sent[i].atMs, 3000 + 1000 * i);
  }
  EXPECT_TRUE(s.run.wakeUpDone());
}

TEST(WakeUp, IsSentOncePerRun) {
  Scenario s;
  s.runProgram();
  // Leaving a settings menu passes through applySettings again.
  s.runFrom(Next::ApplySettings);
  s.runFrom(Next::ApplySettings);
  EXPECT_EQ(s.serial().sentBytes(), "***");
  EXPECT_EQ(s.serial().opens(), 1);
}

TEST(WakeUp, ATimeoutIsReportedInWordsWithOneBeepAndTriedAgainLater) {
  // The opening times out, or the first "*" does with the port open.
  for (int skip : {0, 1}) {
    Scenario s;
    s.machine.faults.failAfter(Device::Serial, skip, 1, failure::DeviceTimeout);
    startUp(s.run);
    applySettings(s.run);
    // The message alone, no numbers, one beep, a pause.
    EXPECT_EQ(s.row(25), bar(WakeUpMessage)) << skip;
    EXPECT_EQ(s.row(21), std::string(80, ' ')) << skip;
    EXPECT_EQ(s.sound().bells(), 1) << skip;
    EXPECT_EQ(s.clock().pauses().back().ms, 2000) << skip;
    EXPECT_FALSE(s.run.wakeUpDone()) << skip;
    EXPECT_FALSE(s.serial().isOpen()) << skip;
    // The main menu follows; the next pass through applySettings wakes the controller.
    s.runFrom(Next::MainMenu);
    EXPECT_EQ(s.textAt(8, 22, 30), "F1) SET PAKRATT 232 PARAMETERS") << skip;
    s.runFrom(Next::ApplySettings);
    EXPECT_TRUE(s.run.wakeUpDone()) << skip;
    EXPECT_EQ(s.serial().sentBytes(), "***") << skip;
  }
}

// A controller that is on answers the wake-up (any byte counts); a silent line, within
// 4 s of the first "*", is a controller that is off or a wrong port: the message, the
// device named, one beep, and the main menu all the same; the wake-up is tried again when
// a settings menu is left.
struct AnswerCase {
  const char* name;
  bool silent;
  std::int64_t answerAfterOpenMs;  // a late answer of a silent controller; 0: none
  bool woken;
  std::int64_t menuAtMs;  // when the main menu stands
};

class WakeUpAnswer : public ::testing::TestWithParam<AnswerCase> {};

TEST_P(WakeUpAnswer, IsListenedForFourSeconds) {
  const AnswerCase& c = GetParam();
  Scenario s;
  s.recorder().record({Cause::Pause});
  s.serial().setSilent(c.silent);
  if (c.answerAfterOpenMs > 0) s.serial().deliverAfterOpen(1, c.answerAfterOpenMs, "\r\ncmd:");
  startUp(s.run);
  applySettings(s.run);
  EXPECT_EQ(s.run.wakeUpDone(), c.woken);
  EXPECT_EQ(s.serial().sentBytes(), "***");
  EXPECT_FALSE(s.serial().isOpen());
  auto reports = s.recorder().of(Cause::Pause, 2000);
  if (c.woken) {
    EXPECT_TRUE(reports.empty());
    EXPECT_EQ(s.sound().bells(), 0);
  } else {
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].row(25), bar(WakeUpMessage));
    EXPECT_EQ(reports[0].row(23),
              lineAt(1,
                     "NO ANSWER FROM THE PK-232 ON /dev/ttyS0: IS IT ON, AND IS THIS ITS "
                     "PORT? GIVE"));
    EXPECT_EQ(reports[0].row(24), lineAt(1, "THE PORT WITH --com1"));
    EXPECT_EQ(s.sound().bells(), 1);
    EXPECT_EQ(s.machine.display_.progressHistory().front(),
              "VIVOGRAPH - NO ANSWER FROM THE PK-232 ON /dev/ttyS0: IS IT ON, AND IS THIS ITS "
              "PORT? GIVE THE PORT WITH --com1");
    EXPECT_EQ(s.machine.display_.progress(), "");
  }
  EXPECT_EQ(s.clock().nowMs(), c.menuAtMs);
  s.runFrom(Next::MainMenu);
  EXPECT_EQ(s.textAt(8, 22, 30), "F1) SET PAKRATT 232 PARAMETERS");
  // Leaving a settings menu wakes again only a controller that did not answer; this
  // time it does.
  s.serial().setSilent(false);
  s.runFrom(Next::ApplySettings);
  EXPECT_TRUE(s.run.wakeUpDone());
  EXPECT_EQ(s.serial().sentBytes(), c.woken ? "***" : "******");
}

INSTANTIATE_TEST_SUITE_P(
    Answers, WakeUpAnswer,
    ::testing::Values(
        // The prompt after the first "*": the start takes no longer than before.
        AnswerCase{"Prompt", false, 0, true, 6000},
        AnswerCase{"Silent", true, 0, false, 3000 + 4000 + 2000},
        // An answer in the second after the third pause still counts ...
        AnswerCase{"LateButInTime", true, 3900, true, 3000 + 4000},
        // ... one after 4 s is none.
        AnswerCase{"TooLate", true, 4100, false, 3000 + 4000 + 2000}),
    [](const auto& param) { return std::string(param.param.name); });

TEST(ErrorTrap, OtherFailuresShowTwoNumbersAtThePrintZonesAndRetry) {
  struct Case {
    int code;
  } cases[] = {{failure::DeviceIoError}, {failure::DeviceFault}, {failure::PermissionDenied}};
  for (const auto& c : cases) {
    Scenario s;
    s.machine.faults.failNext(Device::Serial, 1, c.code);
    startUp(s.run);
    applySettings(s.run);
    // The start-up left the cursor at row 21, column 1: location 1 of the wake-up at
    // columns 1-3, the code from column 15 (the second print zone).
    std::string expected = " 1 ";
    expected.resize(14, ' ');
    expected += " " + std::to_string(c.code) + " ";
    expected.resize(80, ' ');
    EXPECT_EQ(s.row(21), expected) << c.code;
    EXPECT_EQ(s.sound().bells(), 2) << c.code;
    EXPECT_EQ(s.screen().cursorRow(), 22);
    // The whole wake-up ran again and succeeded.
    EXPECT_TRUE(s.run.wakeUpDone()) << c.code;
    EXPECT_EQ(s.serial().sentBytes(), "***") << c.code;
    EXPECT_EQ(s.serial().opens(), 1) << c.code;
  }
}

TEST(ErrorTrap, ATimeoutAnywhereButTheWakeUpShowsTheNumbers) {
  Scenario s;
  startUp(s.run);
  s.run.station.machine.display().locate(5, 1);
  s.run.station.trap.attempt(99, [&, tries = 0]() mutable {
    if (tries++ == 0) throw DeviceFailure(failure::DeviceTimeout);
  });
  EXPECT_EQ(s.textAt(5, 1, 18), " 99            24 ");
  EXPECT_EQ(s.sound().bells(), 2);
}

TEST(ErrorTrap, EveryRetryWritesTheNumbersAgainInThePlaceOfTheFirst) {
  Scenario s;
  startUp(s.run);
  s.run.station.machine.display().clear();
  int tries = 0;
  s.run.station.trap.attempt(17, [&] {
    if (++tries <= 3) throw DeviceFailure(failure::OutOfPaper);
  });
  EXPECT_EQ(tries, 4);
  EXPECT_EQ(s.textAt(1, 1, 18), " 17            27 ");
  for (int r = 2; r <= 23; ++r) EXPECT_EQ(s.row(r), std::string(80, ' ')) << r;
  // The line end after the numbers, once.
  EXPECT_EQ(s.screen().cursorRow(), 2);
  EXPECT_EQ(s.screen().cursorColumn(), 1);
  EXPECT_EQ(s.sound().bells(), 6);
}

TEST(ErrorTrap, NumbersAreWrittenWhereTheCursorIsAlsoOverAPicture) {
  Scenario s;
  startUp(s.run);
  s.run.station.machine.display().setMode(ScreenMode::Graphics640);
  for (int x = 0; x < 640; ++x)
    for (int y = 0; y < 200; ++y) s.run.station.machine.display().setDot(x, y);
  s.run.station.machine.display().locate(3, 40);
  s.run.station.trap.attempt(21, [&, tries = 0]() mutable {
    if (tries++ == 0) throw DeviceFailure(failure::DiskFull);
  });
  // " 21 " fills columns 40 to 43; the next print zone starts at column 57.
  EXPECT_EQ(s.textAt(3, 40, 4), " 21 ");
  EXPECT_EQ(s.textAt(3, 44, 13), std::string(13, ' '));
  EXPECT_EQ(s.textAt(3, 57, 4), " 61 ");
  // The characters are painted into the picture: their cells lost their dots.
  EXPECT_FALSE(s.screen().dot(39 * 8, 2 * 8));
  EXPECT_TRUE(s.screen().dot(39 * 8, 3 * 8));
}

TEST(ErrorTrap, EscDuringThePauseAbandonsTheStepAndReturnsToTheMainMenu) {
  Scenario s;
  s.machine.faults.failNext(Device::Serial, 1000, failure::DeviceIoError);
  // The wake-up fails every time; Esc during the third report gives up.
  s.keyboard().press("Esc", 3000 + 2 * 2000 + 1);
  s.runProgram();
  EXPECT_EQ(s.sound().bells(), 6);
  EXPECT_FALSE(s.run.wakeUpDone());
  EXPECT_EQ(s.textAt(8, 22, 30), "F1) SET PAKRATT 232 PARAMETERS");
  EXPECT_EQ(s.run.station.config.lineMarker(), "");
  EXPECT_EQ(s.run.station.config.comOpenString(), "COM1:1200,N,8,1,CS0,DS0,CD0");
}

// The sentence beside the numbers: in the row above the status bar, saying what failed,
// where, why and what to do, ending with the key that gives up. It stands while the step
// is failing and goes once the step succeeds.
struct SentenceCase {
  const char* name;
  int location;
  int code;
  const char* device;
  FailureReason reason;
  ScreenMode mode;
  std::vector<std::string> rows;  // the sentence, its last row on row 24
  long holder = 0;                // the process holding the device, where known
};

class FailureSentence : public ::testing::TestWithParam<SentenceCase> {};

TEST_P(FailureSentence, StandsAboveTheStatusBarWhileTheStepFails) {
  const auto& c = GetParam();
  Scenario s;
  s.recorder().record({Cause::Pause});
  s.run.station.trap.setPictureFileName("WX.PCC");
  s.run.station.machine.display().setMode(c.mode);
  s.run.station.machine.display().locate(3, 1);
  int tries = 0;
  s.run.station.trap.attempt(c.location, [&] {
    if (++tries == 1) {
      DeviceFailure f(c.code, "test", c.device, c.reason);
      f.holder = c.holder;
      throw f;
    }
  });
  auto shots = s.recorder().of(Cause::Pause, 2000);
  ASSERT_EQ(shots.size(), 1u);
  const auto& shot = shots[0];
  // The numbers where the cursor stood, as before.
  std::string number = " " + std::to_string(c.location) + " ";
  EXPECT_EQ(shot.textAt(3, 1, number.size()), number);
  int columns = shot.screen.columns();
  int first = 25 - static_cast<int>(c.rows.size());
  for (std::size_t i = 0; i < c.rows.size(); ++i) {
    std::string expected = c.rows[i];
    expected.resize(static_cast<std::size_t>(columns), ' ');
    EXPECT_EQ(shot.row(first + static_cast<int>(i)), expected);
  }
  EXPECT_EQ(shot.row(first - 1), std::string(static_cast<std::size_t>(columns), ' '));
  // Once the step has worked, the sentence is gone; the numbers stay.
  EXPECT_EQ(s.row(24), std::string(static_cast<std::size_t>(columns), ' '));
  EXPECT_EQ(s.textAt(3, 1, number.size()), number);
}

INSTANTIATE_TEST_SUITE_P(
    Failures, FailureSentence,
    ::testing::Values(
        SentenceCase{
            "WakeUpPermission",
            1,
            failure::PermissionDenied,
            "/dev/ttyS0",
            FailureReason::PermissionDenied,
            ScreenMode::Text80,
            {"CANNOT OPEN /dev/ttyS0: PERMISSION DENIED. JOIN THE dialout GROUP. ESC GIVES "
             "UP"}},
        SentenceCase{
            "PortInUse",
            10,
            failure::DeviceUnavailable,
            "/dev/ttyUSB0",
            FailureReason::DeviceBusy,
            ScreenMode::Text80,
            {"CANNOT OPEN /dev/ttyUSB0: BUSY. CLOSE THE PROGRAM THAT USES IT. ESC GIVES UP"}},
        SentenceCase{
            "MissingPortIsNoTimeout",
            10,
            failure::DeviceTimeout,
            "/dev/ttyUSB0",
            FailureReason::NoSuchDevice,
            ScreenMode::Text80,
            {"CANNOT OPEN /dev/ttyUSB0: NOT FOUND. GIVE THE PORT WITH --com1. ESC GIVES UP"}},
        SentenceCase{"PrinterOutOfPaper",
                     25,
                     failure::OutOfPaper,
                     "/dev/usb/lp0",
                     FailureReason::OutOfPaper,
                     ScreenMode::Graphics640,
                     {"CANNOT PRINT ON /dev/usb/lp0: OUT OF PAPER. LOAD PAPER. ESC GIVES UP"}},
        SentenceCase{"PrinterOffLine",
                     58,
                     failure::DeviceTimeout,
                     "/dev/usb/lp0",
                     FailureReason::OffLine,
                     ScreenMode::Text80,
                     {"CANNOT PRINT ON /dev/usb/lp0: OFF LINE. PUT IT ON LINE. ESC GIVES UP"}},
        // The platform did not name the file: the reception's own name stands in, and the
        // code tells the reason.
        SentenceCase{"DiskFullByCode",
                     24,
                     failure::DiskFull,
                     "",
                     FailureReason::Unknown,
                     ScreenMode::Text80,
                     {"CANNOT WRITE TO WX.PCC: DISK FULL. FREE SOME SPACE. ESC GIVES UP"}},
        // A port another program holds, as root too: which program, where it can be found. The
        // advice gives way to keep the sentence on one row.
        SentenceCase{"PortHeldByAnotherProgram",
                     10,
                     failure::DeviceUnavailable,
                     "/dev/ttyUSB0",
                     FailureReason::InUse,
                     ScreenMode::Text80,
                     {"CANNOT OPEN /dev/ttyUSB0: IN USE BY ANOTHER PROGRAM (PID 1234). CLOSE THE",
                      "PROGRAM THAT USES IT. ESC GIVES UP"},
                     1234},
        SentenceCase{
            "PortHeldByAProgramNotFound",
            10,
            failure::DeviceUnavailable,
            "/dev/ttyUSB0",
            FailureReason::InUse,
            ScreenMode::Text80,
            {"CANNOT OPEN /dev/ttyUSB0: IN USE BY ANOTHER PROGRAM. CLOSE THE PROGRAM THAT USES",
             "IT. ESC GIVES UP"}},
        SentenceCase{"ExportedImageOnAFullDisk",
                     71,
                     failure::DiskFull,
                     "WX.PNG",
                     FailureReason::DiskFull,
                     ScreenMode::Text80,
                     {"CANNOT WRITE WX.PNG: DISK FULL. FREE SOME SPACE. ESC GIVES UP"}},
        SentenceCase{"LongPathKeepsItsEnd",
                     10,
                     failure::PermissionDenied,
                     "/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0",
                     FailureReason::PermissionDenied,
                     ScreenMode::Text80,
                     // The whole path, in two rows, rather than a path cut from the left.
                     {"CANNOT OPEN /dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0:",
                      "PERMISSION DENIED. JOIN THE dialout GROUP. ESC GIVES UP"}},
        SentenceCase{
            "NarrowScreenTakesTwoRows",
            21,
            failure::PermissionDenied,
            "WX.PCC",
            FailureReason::ReadOnly,
            ScreenMode::Graphics320,
            {"CANNOT CREATE WX.PCC: READ-ONLY DISK.", "USE A WRITABLE FOLDER. ESC GIVES UP"}}),
    [](const auto& param) { return std::string(param.param.name); });

TEST(WakeUp, AMissingPortIsNamedBesideTheMessageAndNotCalledATimeout) {
  Scenario s;
  s.machine.faults.failNext(Device::Serial, 1, failure::DeviceTimeout, "/dev/ttyUSB0",
                            FailureReason::NoSuchDevice);
  s.recorder().record({Cause::Pause});
  startUp(s.run);
  applySettings(s.run);
  auto shots = s.recorder().of(Cause::Pause, 2000);
  ASSERT_EQ(shots.size(), 1u);
  EXPECT_EQ(shots[0].row(25), bar(WakeUpMessage));
  EXPECT_EQ(shots[0].row(24),
            lineAt(1, "CANNOT OPEN /dev/ttyUSB0: NOT FOUND. GIVE THE PORT WITH --com1"));
  EXPECT_EQ(shots[0].row(21), blankRow());
  EXPECT_EQ(s.sound().bells(), 1);
}

TEST(ErrorTrap, EscEndsThePauseAtOnceWithNoFurtherReport) {
  // The wake-up fails every time; other keys typed during the report are dropped, Esc
  // 300 counts into the first report gives up there and then.
  Scenario s;
  s.machine.faults.failNext(Device::Serial, 1000, failure::PermissionDenied, "/dev/ttyS0",
                            FailureReason::PermissionDenied);
  s.keyboard().press("F2", 3100);
  s.keyboard().press("Esc", 3300);
  s.runProgram();
  EXPECT_EQ(s.sound().bells(), 2);
  EXPECT_EQ(s.clock().nowMs(), 3300);
  EXPECT_EQ(s.textAt(8, 22, 30), "F1) SET PAKRATT 232 PARAMETERS");
  EXPECT_EQ(s.stoppedWaiting(), "waiting for a key");
}

}  // namespace
}  // namespace vivo::testing
