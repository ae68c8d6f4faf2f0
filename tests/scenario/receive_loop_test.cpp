#include <gtest/gtest.h>

#include <functional>

#include "receive/reception.h"
#include "scenario/receive_fixture.h"
#include "settings/line_geometry.h"

namespace vivo::testing {
namespace {

class ReceiveLoop : public ReceiveTest {};

// One reception to screen, disk and printer with the controller's prompts and echoes
// before the first line, a line split over two deliveries, a byte 26, a line damaged by
// lost bytes, and the reset codes in the middle of a chunk.
TEST_F(ReceiveLoop, FramesTheStreamIntoTheFileAndThePrinter) {
  startReception("F6", "WX", "N", "Y");
  Bytes l0 = line(0);
  Bytes l1 = line(1);
  l1[marker().size() + 5] = '\x1a';
  Bytes l1Sent = l1;
  l1Sent[marker().size() + 5] = '\x18';
  Bytes l2 = line(2);
  Bytes l2Damaged = l2.substr(0, 300) + l2.substr(305);
  Bytes l3 = line(3);
  Bytes l4 = line(4);
  Bytes l5 = line(5);
  deliver(100, "cmd:");  // during the set-up, before "TRANS"
  deliverEach(2000, {"\r\ncmd:FAX\r\n" + l0.substr(0, 300), l0.substr(300), l1, l2Damaged, l3, l4,
                     l5 + "zz" + ResetCodes + line(6)});
  s.runProgram();

  // The damaged line takes the first bytes of the next to fill up; the rest of that one
  // stands before the following marker and is lost. The line before the reset codes goes
  // out; what follows them does not.
  Bytes body = l0 + l1Sent + l2Damaged + l3.substr(0, 5) + l4 + l5;
  EXPECT_EQ(s.files().contents("WX.PCC"), header() + body);
  EXPECT_EQ(s.printer().bytes(), body);
  EXPECT_EQ(s.printer().opened(), std::vector<std::string>{"LPT1:"});
  EXPECT_FALSE(s.printer().isOpen());
  EXPECT_FALSE(s.serial().isOpen());
  EXPECT_TRUE(atMainMenu());
  EXPECT_EQ(s.stoppedWaiting(), "waiting for a key");
}

TEST_F(ReceiveLoop, TheHeaderIsTheSettingsFileAsItWasWhenThePictureBegan) {
  startReception("F1");
  deliver(2000, line(1) + ResetCodes);
  s.runProgram();
  EXPECT_EQ(s.files().contents("WX.PCC"), s.files().contents("FAXCFG.DAT") + line(1));
}

// No whole line that came is lost, however the bytes came and whatever held the loop
// up meanwhile: every line reaches the file and the printer in order, and the picture
// ends only after the last of them, at the main menu.
TEST_F(ReceiveLoop, NoReceivedLineIsLost) {
  // A line takes 649 / 120 s at 1200 baud, 649 / 3000 s at 3000 bytes a second.
  constexpr std::int64_t Baud1200 = 5408, Fast = 216;
  struct Case {
    const char* name;
    const char* destination;
    int lines;
    std::int64_t spacingMs;  // 0: every line in one delivery
    std::function<void(Scenario&)> stall;
    int reports = 0;  // failures reported on the way, each with two beeps
  };
  using memory::Device;
  const std::vector<Case> cases = {
      {"TwoLinesInOneDeliveryBothGoOut", "F5", 2, 0, [](Scenario&) {}},
      {"AFullSpeedBurstWithTheResetCodesRightBehindIt", "F6", 100, 0, [](Scenario&) {}},
      // 200 lines are 129,800 bytes: four times what the receive buffer holds.
      {"ABurstFarPastTheBufferBound", "F5", 200, 0, [](Scenario&) {}},
      {"APrinterThatTakesNothingForAMinute", "F5", 300, Fast,
       [](Scenario& h) {
         h.machine.faults.failAfter(Device::Printer, 50, 30, failure::DeviceTimeout);
       },
       30},
      {"TheResetCodesComeWhileLinesWaitBehindAStalledPrinter", "F5", 5, 1000,
       [](Scenario& h) { h.machine.faults.failNext(Device::Printer, 10, failure::OutOfPaper); },
       10},
      {"ADiskFullForFortySecondsAt1200Baud", "F1", 12, Baud1200,
       [](Scenario& h) {
         h.machine.faults.failAfter(Device::FileWrites, 4, 20, failure::DiskFull);
       },
       20},
      {"ADiskFullWhenThePictureFileIsCreated", "F1", 20, 500,
       [](Scenario& h) {
         // After the close of the name check's trial file: the header fails ten times.
         h.machine.faults.failAfter(Device::FileWrites, 1, 10, failure::DiskFull);
       },
       10},
      {"ATwentySecondJustifyEntryAt3000BytesASecond", "F6", 200, Fast,
       [](Scenario& h) {
         h.keyboard().press("F9", SetUpOpenMs + 4000);
         h.keyboard().press("5", SetUpOpenMs + 24000);
         h.keyboard().press("Enter", SetUpOpenMs + 24000);
       }},
  };
  for (const Case& c : cases) {
    Scenario h;
    h.files().put("FAXCFG.DAT", header());
    bool disk = std::string(c.destination) != "F4" && std::string(c.destination) != "F7";
    bool printer = std::string(c.destination) == "F5" || std::string(c.destination) == "F6";
    h.keys({"F2", c.destination});
    if (disk) h.typeLine("WX").keys({"N"});
    h.keys({"Y"});
    Bytes sent;
    Bytes burst;
    for (int k = 0; k < c.lines; ++k) {
      Bytes l = line(static_cast<std::size_t>(k));
      sent += l;
      if (c.spacingMs == 0)
        burst += l;
      else
        h.serial().deliverAfterOpen(2, 2000 + c.spacingMs * k, l);
    }
    if (c.spacingMs == 0)
      h.serial().deliverAfterOpen(2, 2000, burst + ResetCodes);
    else
      h.serial().deliverAfterOpen(2, 2000 + c.spacingMs * c.lines, ResetCodes);
    c.stall(h);
    h.runProgram();
    if (disk) {
      Bytes saved = h.files().contents("WX.PCC");
      EXPECT_EQ(saved.size(), header().size() + sent.size()) << c.name;
      EXPECT_TRUE(saved == header() + sent) << c.name;
    }
    if (printer) {
      EXPECT_EQ(h.printer().bytes().size(), sent.size()) << c.name;
      EXPECT_TRUE(h.printer().bytes() == sent) << c.name;
    }
    EXPECT_TRUE(h.screen().mode() == ScreenMode::Text80 &&
                h.textAt(10, 22, 30) == "F2) RECEIVE VIVOGRAPH PICTURES")
        << c.name << ": " << h.stoppedWaiting();
    EXPECT_FALSE(h.serial().isOpen()) << c.name;
    // The justify prompt beeps once.
    int promptBeeps = std::string(c.name).find("Justify") != std::string::npos ? 1 : 0;
    EXPECT_EQ(h.sound().bells(), 2 * c.reports + promptBeeps) << c.name;
    // The loop took no more than the receive buffer holds; the port kept the rest.
    EXPECT_LE(h.serial().largestTake(), MaxStringLength) << c.name;
  }
}

TEST_F(ReceiveLoop, DrawsBandsAndScrollsFromTheTwentyFourthLine) {
  struct Case {
    int lines;
    int scrolls;
  };
  for (Case c : {Case{23, 0}, Case{24, 1}, Case{25, 2}, Case{26, 3}}) {
    Scenario h;
    h.files().put("FAXCFG.DAT", header());
    h.keys({"F2", "F7", "Y"});
    for (int k = 0; k < c.lines; ++k) {
      Bytes l = line(static_cast<std::size_t>(k));
      if (k == 3) l[marker().size() + 5] = '\x1a';  // drawn as 24: bit 1 lights
      h.serial().deliverAfterOpen(2, 2000 + 500 * k, l);
    }
    h.runProgram();
    const ScreenModel& screen = h.screen();
    ASSERT_EQ(h.machine.display_.scrolls(), c.scrolls) << c.lines;
    auto lit = [&](int x, int top) {
      for (int y = top; y < top + 8; ++y)
        if (!screen.dot(x, y)) return false;
      return true;
    };
    // Band k is drawn at 8k until the first scroll; the band drawn with a scroll is at
    // 182 before it. Each scroll moves everything up 8 dot rows.
    for (int k = 0; k < c.lines; ++k) {
      int top = (k < 24 ? 8 * k : 182) - 8 * (c.scrolls - std::max(0, k - 23));
      if (top < 0) {
        for (int y = 0; y < 192; ++y) ASSERT_FALSE(screen.dot(k, y)) << c.lines << " band " << k;
        continue;
      }
      EXPECT_TRUE(lit(k, top)) << c.lines << " band " << k;
      EXPECT_FALSE(screen.dot(k, top - 1)) << c.lines << " band " << k;
      EXPECT_FALSE(screen.dot(k, top + 8)) << c.lines << " band " << k;
      if (k == 3) {
        EXPECT_TRUE(screen.dot(5, top + 6));   // bit 1 clear in 24
        EXPECT_FALSE(screen.dot(5, top + 4));  // bit 3 set
      }
    }
    // Once scrolling has begun the two bottom rows of the window stay dark, and the
    // status row never holds a dot.
    int bottom = 0;
    for (int y = (c.scrolls ? 190 : 192); y < 200; ++y)
      for (int x = 0; x < 640; ++x) bottom += screen.dot(x, y);
    EXPECT_EQ(bottom, 0) << c.lines;
    EXPECT_EQ(h.row(25), bar(h.run.station.console.liveKeyLegend())) << c.lines;
  }
}

// Disk only with automatic logging, two receptions in one run: the first picture of each
// takes the base name, every further one the next number of the run. A picture that got
// no line leaves no file, and its number is not used again.
TEST_F(ReceiveLoop, LogsNumberedPicturesAcrossTwoReceptions) {
  startReception("F1", "WX", "Y", "Y");
  Bytes a = line(10), b = line(11), c = line(12), d = line(13), e = line(14);
  deliverEach(2000, {a, ResetCodes, b, ResetCodes, c, ResetCodes});
  s.keyboard().press("F10", SetUpOpenMs + 5000);
  startReception("F1", "WX", "Y", "Y");
  deliverEach(2000, {d, ResetCodes, e, ResetCodes}, 3);
  s.runProgram();
  ASSERT_TRUE(inReception()) << s.stoppedWaiting();
  const std::vector<std::pair<std::string, Bytes>> files = {{"WX.PCC", header() + d},
                                                            {"WX1.PCC", header() + b},
                                                            {"WX2.PCC", header() + c},
                                                            {"WX4.PCC", header() + e}};
  for (const auto& [name, contents] : files) EXPECT_EQ(s.files().contents(name), contents) << name;
  EXPECT_EQ(s.files().list("*.PCC").size(), files.size());
  EXPECT_EQ(s.run.receiver.names.counter(), 5);
  // The text screen keeps its start message over the logged pictures.
  EXPECT_EQ(s.row(16), std::string(80, ' '));
  EXPECT_EQ(s.textAt(17, 1, 26), "WAITING FOR A NEW PICTURE ");
}

TEST_F(ReceiveLoop, ThePrinterGetsTheLoggedPicturesAsOneStream) {
  startReception("F5", "WX", "Y", "N");
  Bytes a = line(1), b = line(2), c = line(3);
  deliverEach(2000, {a, ResetCodes, b, ResetCodes, c});
  s.runProgram();
  EXPECT_EQ(s.printer().bytes(), a + b + c);
  EXPECT_EQ(s.printer().opened().size(), 1u);
  EXPECT_TRUE(s.printer().isOpen());
  EXPECT_EQ(s.files().contents("WX2.PCC"), header() + c);
  EXPECT_EQ(s.textAt(10, 15, 33), " WAITING FOR A NEW LINE TO BEGIN.");
}

// A printer that fails, stalls or gives up part way through a line never holds back the
// picture file or the screen: every line is on disk and drawn on time, no report pauses
// the reception, and the printer gets every byte once, in order, as soon as it takes them.
TEST_F(ReceiveLoop, AFailingPrinterHoldsNothingBack) {
  using memory::Device;
  struct Case {
    const char* why;
    std::function<void(Scenario&)> fault;
    int reports;  // each with two beeps
  };
  const std::vector<Case> cases = {
      {"out of paper for ten tries",
       [](Scenario& h) { h.machine.faults.failAfter(Device::Printer, 1, 10, failure::OutOfPaper); },
       10},
      {"out of paper part way through the first line",
       [](Scenario& h) { h.printer().failPartWay(100, failure::OutOfPaper); }, 1},
      {"taking nothing for 23 seconds",
       [](Scenario& h) { h.printer().stallUntil(SetUpOpenMs + 25000); }, 2},
  };
  for (const Case& c : cases) {
    Scenario h;
    h.recorder().record({Cause::Pause});
    h.files().put("FAXCFG.DAT", header());
    h.keys({"F2", "F6"}).typeLine("WX").keys({"N", "Y"});
    Bytes sent;
    for (int k = 0; k < 50; ++k) {
      sent += line(static_cast<std::size_t>(k));
      h.serial().deliverAfterOpen(2, 2000 + 500 * k, line(static_cast<std::size_t>(k)));
    }
    h.serial().deliverAfterOpen(2, 2000 + 500 * 50, ResetCodes);
    c.fault(h);
    h.runProgram();
    EXPECT_TRUE(h.files().contents("WX.PCC") == header() + sent) << c.why;
    EXPECT_EQ(h.printer().bytes().size(), sent.size()) << c.why;
    EXPECT_TRUE(h.printer().bytes() == sent) << c.why;
    // The only pauses are those of the set-up: no report waited.
    EXPECT_TRUE(h.recorder().of(Cause::Pause, 2000).empty()) << c.why;
    EXPECT_EQ(h.sound().bells(), 2 * c.reports) << c.why;
    EXPECT_TRUE(h.screen().mode() == ScreenMode::Text80 &&
                h.textAt(10, 22, 30) == "F2) RECEIVE VIVOGRAPH PICTURES")
        << c.why << ": " << h.stoppedWaiting();
  }
}

// Esc at the printer's failure report gives the printer up for that picture only: the file
// and the screen go on, and the next logged picture is printed again.
TEST_F(ReceiveLoop, EscAtAPrinterFailureGivesThePrinterUpForThatPicture) {
  s.recorder().record({Cause::Pause});
  startReception("F6", "WX", "Y", "Y");
  Bytes first, second;
  for (int k = 0; k < 10; ++k) first += line(static_cast<std::size_t>(k));
  for (int k = 10; k < 20; ++k) second += line(static_cast<std::size_t>(k));
  // The open goes through; the first three sends fail.
  s.machine.faults.failAfter(memory::Device::Printer, 1, 3, failure::DeviceUnavailable);
  deliverEach(2000, {first.substr(0, first.size() / 2), first.substr(first.size() / 2), ResetCodes,
                     second, ResetCodes});
  s.keyboard().press("Esc", SetUpOpenMs + 2700);
  s.runProgram();
  EXPECT_TRUE(s.files().contents("WX.PCC") == header() + first);
  EXPECT_TRUE(s.files().contents("WX1.PCC") == header() + second);
  EXPECT_TRUE(s.printer().bytes() == second);
  EXPECT_TRUE(s.recorder().of(Cause::Pause, 2000).empty());
  EXPECT_EQ(s.screen().mode(), ScreenMode::Graphics640);
}

// Bytes lost by the serial reader itself (its buffer overflowed) are the one loss there
// can be: the user is told, and the lines that came after go out.
TEST_F(ReceiveLoop, AReaderOverflowIsReportedAndTheLinesHeldStillGoOut) {
  s.recorder().record({Cause::Pause});
  RunState& run = s.run;
  // The derived line marker, reset codes and geometry are marker(), ResetCodes and the
  // 640 dots of PRTYPE 2, GRAPHICS 4.
  run.station.config.replaceSettings(receivingSettings());
  run.station.config.derive();
  run.receiver.choices.setTargets({false, true, false});
  run.station.machine.printer().open("LPT1:");
  run.station.machine.serial().open("COM1:1200,N,8,1,CS0,DS0,CD0");
  s.serial().deliverAt(0, line(7) + line(8));
  Reception reception(run.receiver);
  s.machine.faults.failNext(memory::Device::Serial, 1, failure::SerialOverflow);

  EXPECT_EQ(receivePass(run.receiver, reception), PassEnd::Continue);
  auto shots = s.recorder().of(Cause::Pause, 2000);
  ASSERT_EQ(shots.size(), 1u);
  EXPECT_EQ(shots[0].textAt(1, 1, 18), " 23 " + std::string(10, ' ') + " 69 ");
  // The second line was taken with the first and goes out without another read.
  EXPECT_EQ(receivePass(run.receiver, reception), PassEnd::Continue);
  EXPECT_EQ(s.printer().bytes(), line(7) + line(8));
  EXPECT_EQ(receivePass(run.receiver, reception), PassEnd::Idle);
}

TEST_F(ReceiveLoop, EscDuringAFailureReportLeavesWithEveryChannelClosed) {
  startReception("F5", "WX", "N", "Y");
  s.keys({"Esc"});
  s.machine.faults.failNext(memory::Device::Printer, 1000, failure::DeviceUnavailable);
  s.runProgram();
  EXPECT_TRUE(atMainMenu());
  EXPECT_EQ(s.sound().bells(), 2);
  // The picture file never got a line: nothing is left of it.
  EXPECT_EQ(s.files().names(), std::vector<std::string>{"FAXCFG.DAT"});
  EXPECT_FALSE(s.serial().isOpen());
  EXPECT_EQ(s.run.station.channels.pictureFile(), nullptr);
}

// Garbage that never holds a marker is bounded; a line after it still comes through.
TEST_F(ReceiveLoop, EndlessGarbageIsBoundedAndTheNextLineStillArrives) {
  startReception("F1");
  std::vector<Bytes> pieces(40, Bytes(1000, 'g'));
  pieces.push_back(line(9));
  deliverEach(2000, pieces);
  s.runProgram();
  EXPECT_EQ(s.files().contents("WX.PCC"), header() + line(9));
  EXPECT_LE(s.run.station.lines.buffer().size(), MaxStringLength);
}

// The progress line outside the screen: before a picture's first line, how long nothing
// has come, second by second; then the file, the lines so far and the time since the
// picture began; automatic logging says which file it moved on to; at the main menu it
// says what the reception left.
TEST_F(ReceiveLoop, ProgressShowsTheFileTheLinesAndTheTime) {
  startReception("F3", "WX", "Y", "Y");
  deliverEach(4000, {line(0), line(1), ResetCodes});
  deliver(70000, line(2));
  s.keyboard().press("F10", 80000);
  s.runProgram();
  std::vector<std::string> expected;
  auto waiting = [&](const std::string& before, int seconds) {
    for (int second = 0; second <= seconds; ++second) {
      std::string two = (second % 60 < 10 ? "0" : "") + std::to_string(second % 60);
      expected.push_back(before + "waiting for a picture - nothing received for " +
                         std::to_string(second / 60) + ":" + two);
    }
  };
  // The first line comes the moment the third second is full.
  waiting("VIVOGRAPH - receiving WX.PCC - ", 2);
  expected.push_back("VIVOGRAPH - receiving WX.PCC - line 1 - 0:02");
  expected.push_back("VIVOGRAPH - receiving WX.PCC - line 2 - 0:03");
  waiting("VIVOGRAPH - WX.PCC saved, 2 lines - receiving WX1.PCC - ", 64);
  expected.push_back("VIVOGRAPH - receiving WX1.PCC - line 1 - 1:05");
  expected.push_back("VIVOGRAPH - WX1.PCC saved: cut short after 1 line");
  EXPECT_EQ(s.machine.display_.progressHistory(), expected);
  EXPECT_TRUE(atMainMenu());
}

// Twelve minutes and forty seconds without a byte: the title says so, and the wait for
// it woke once a second, no more.
TEST_F(ReceiveLoop, WaitingForAPictureSaysHowLongNothingHasCome) {
  startReception("F1");
  s.keyboard().press("F10", 780000);
  s.runProgram();
  const auto& history = s.machine.display_.progressHistory();
  auto twelveForty = std::find(history.begin(), history.end(),
                               "VIVOGRAPH - receiving WX.PCC - waiting for a picture - nothing "
                               "received for 12:40");
  EXPECT_NE(twelveForty, history.end());
  EXPECT_LE(s.machine.inputWaits, 790);
}

TEST_F(ReceiveLoop, ProgressWithoutTheDiskNamesNoFile) {
  startReception("F7");
  deliver(4000, line(0));
  s.runProgram();
  EXPECT_EQ(s.machine.display_.progress(), "VIVOGRAPH - receiving - line 1 - 0:02");
}

// The cable pulled from the controller in the middle of a picture on the screen, for
// twenty retries: the two numbers stand in one place and the picture stays where it was,
// the window title says what is wrong while it lasts, and with the cable back the
// reception goes on by itself. The screen is compared with the same reception that
// never lost its cable.
class PulledCable : public ReceiveTest {
 public:
  // Also run on its own, for the reception that keeps its cable.
  void TestBody() override {}
  using ReceiveTest::s;
  static constexpr std::int64_t UnplugMs = 20000;
  // The twentieth report begins at 58000; its retry at 60000 finds the cable back.
  static constexpr std::int64_t ReplugMs = 59000;
  void receive(bool unplug) {
    s.recorder().record({Cause::Pause});
    startReception("F7");
    std::vector<Bytes> lines;
    for (std::size_t i = 0; i < 12; ++i) lines.push_back(line(i * 37));
    deliverEach(2000, lines);
    if (unplug) s.serial().unplugDuring(UnplugMs, ReplugMs);
    deliver(62000 - SetUpOpenMs, line(600));
    s.runProgram();
  }
};

TEST_F(PulledCable, TwentyRetriesLeaveThePictureWhereItWas) {
  receive(true);
  ASSERT_TRUE(inReception()) << s.stoppedWaiting();
  auto reports = s.recorder().of(Cause::Pause, 2000);
  ASSERT_EQ(reports.size(), 20u);
  // The numbers of the first report, where the cursor stood: on the status bar, after
  // the live-key legend was written there.
  int numbersRow = 0;
  for (int r = 1; r <= 25 && numbersRow == 0; ++r)
    if (reports[0].textAt(r, 1, 4) == " 23 " && reports[0].textAt(r, 15, 4) == " 57 ")
      numbersRow = r;
  ASSERT_EQ(numbersRow, 25);
  // Every retry wrote them in the same place: the twentieth report's screen, text and
  // dots, is the first one's.
  EXPECT_EQ(reports[19].screen.cursorRow(), reports[0].screen.cursorRow());
  for (int r = 1; r <= 25; ++r) EXPECT_EQ(reports[19].row(r), reports[0].row(r)) << r;
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 640; ++x)
      ASSERT_EQ(reports[19].screen.dot(x, y), reports[0].screen.dot(x, y)) << x << "," << y;
  EXPECT_EQ(reports[0].row(24),
            lineAt(1,
                   "CANNOT READ FROM /dev/ttyS0: DEVICE DISCONNECTED. CHECK THE CABLE. ESC "
                   "GIVES UP"));
  const auto& titles = s.machine.display_.progressHistory();
  const std::string sentence =
      "VIVOGRAPH - CANNOT READ FROM /dev/ttyS0: DEVICE DISCONNECTED. CHECK THE CABLE. ESC GIVES "
      "UP";
  auto shown = std::find(titles.begin(), titles.end(), sentence);
  ASSERT_NE(shown, titles.end());
  // The title goes back to the progress once the cable is back, and counts on.
  ASSERT_NE(shown + 1, titles.end());
  EXPECT_EQ(shown[1].rfind("VIVOGRAPH - receiving - line 12 - ", 0), 0u) << shown[1];
  EXPECT_EQ(titles.back().rfind("VIVOGRAPH - receiving - line 13 - ", 0), 0u) << titles.back();

  // The same reception without the pulled cable: the same picture, dot for dot (the
  // numbers stand on the status bar, below the picture, and stay as after any report).
  ScreenModel after = s.screen();
  PulledCable reference;
  reference.receive(false);
  const ScreenModel& intact = reference.s.screen();
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 640; ++x) {
      ASSERT_EQ(after.dot(x, y), intact.dot(x, y)) << x << "," << y;
    }
}

}  // namespace
}  // namespace vivo::testing

namespace vivo::testing {
namespace {

// A picture file replaces a file of its name only once its first whole line is in, a
// picture that gets no line leaves nothing, and automatic logging passes over the numbers
// whose files an earlier run left. Each case starts from the files of an earlier run, runs
// one reception of a script of pieces, and checks every picture file left.
struct ReplaceCase {
  const char* why;
  std::vector<std::pair<std::string, Bytes>> before;
  const char* destination;
  const char* autoLog;
  // Pieces from the controller, one every 500 ms; an empty piece is F10 at that time.
  std::vector<int> script;  // >= 0: that line, -1: the reset codes, -2: F10
  std::vector<std::pair<std::string, std::vector<int>>> after;  // name, lines (-1 as is)
  const char* title;  // the window title at the end, empty to leave unchecked
};

// One reception of a case on a machine of its own.
struct FreshReception : ReceiveTest {
  void TestBody() override {}
  void run(const ReplaceCase& c);
  using ReceiveTest::atMainMenu;
  using ReceiveTest::deliver;
  using ReceiveTest::line;
  using ReceiveTest::s;
  using ReceiveTest::startReception;
};

TEST_F(ReceiveLoop, PicturesOfAnEarlierRunAreReplacedOnlyByARealPicture) {
  const std::vector<ReplaceCase> cases = {
      {"no picture came before F10",
       {{"WX.PCC", "PRECIOUS"}},
       "F3",
       "N",
       {-2},
       {{"WX.PCC", {-1}}},
       ""},
      {"the reset codes alone", {{"WX.PCC", "PRECIOUS"}}, "F1", "N", {-1}, {{"WX.PCC", {-1}}}, ""},
      {"one line replaces it", {{"WX.PCC", "PRECIOUS"}}, "F1", "N", {4, -1}, {{"WX.PCC", {4}}}, ""},
      {"logging passes over an earlier run's numbers",
       {{"WX1.PCC", "OLD ONE"}, {"WX2.PCC", "OLD TWO"}},
       "F1",
       "Y",
       {1, -1, 2, 3},
       {{"WX.PCC", {1}}, {"WX1.PCC", {-1}}, {"WX2.PCC", {-1}}, {"WX3.PCC", {2, 3}}},
       "VIVOGRAPH - receiving WX3.PCC - line 2 - 0:01"},
      {"a logged picture with no line leaves no file",
       {},
       "F1",
       "Y",
       {1, -1, -1, 2, -2},
       {{"WX.PCC", {1}}, {"WX2.PCC", {2}}},
       ""},
  };
  for (const auto& c : cases) FreshReception().run(c);
}

void FreshReception::run(const ReplaceCase& c) {
  FreshReception& t = *this;
  {
    for (const auto& [name, bytes] : c.before) t.s.files().put(name, bytes);
    t.startReception(c.destination, "WX", c.autoLog, "Y");
    std::int64_t at = 2000;
    for (int piece : c.script) {
      if (piece == -2)
        t.s.keyboard().press("F10", SetUpOpenMs + at);
      else
        t.deliver(at, piece == -1 ? ResetCodes : t.line(static_cast<std::size_t>(piece)));
      at += 500;
    }
    t.s.runProgram();
    std::vector<std::string> expected = {"FAXCFG.DAT"};
    for (const auto& [name, lines] : c.after) {
      expected.push_back(name);
      Bytes contents;
      if (lines == std::vector<int>{-1}) {
        for (const auto& [before, bytes] : c.before)
          if (before == name) contents = bytes;
      } else {
        contents = t.header();
        for (int l : lines) contents += t.line(static_cast<std::size_t>(l));
      }
      EXPECT_EQ(t.s.files().contents(name), contents) << c.why << ": " << name;
    }
    std::sort(expected.begin(), expected.end());
    // The file of a picture still waiting for its first line is made under a name of its
    // own, beside WX.PCC, and is never listed as a picture.
    std::vector<std::string> pictures = t.s.files().list("*.PCC");
    pictures.insert(pictures.begin(), "FAXCFG.DAT");
    std::sort(pictures.begin(), pictures.end());
    EXPECT_EQ(pictures, expected) << c.why;
    if (*c.title) {
      EXPECT_EQ(t.s.machine.display_.progress(), c.title) << c.why;
    }
  }
}

// When a reception is over, the window title and the rows below the screen say what it
// left, until the next activity: the last picture's file, its lines, whether it was whole,
// its PNG; a picture cut short by F10 or by a failure given up with Esc says so and why.
TEST_F(ReceiveLoop, TheEndOfAReceptionIsSaidUntilTheNextActivity) {
  struct Case {
    const char* why;
    const char* destination;
    bool png;
    std::vector<int> script;  // >= 0: that line, -1: the reset codes, -2: F10, -3: the cable
                              // pulled (and Esc at its report)
    const char* summary;
  };
  const std::vector<Case> cases = {
      {"a whole picture",
       "F1",
       false,
       {0, 1, 2, -1},
       "VIVOGRAPH - WX.PCC saved: 3 lines, complete"},
      {"with its PNG",
       "F1",
       true,
       {0, 1, -1},
       "VIVOGRAPH - WX.PCC saved: 2 lines, complete; WX.PNG written"},
      {"on the screen alone",
       "F7",
       false,
       {0, -1},
       "VIVOGRAPH - picture received: 1 line, complete"},
      {"F10 in the middle",
       "F3",
       false,
       {0, 1, -2},
       "VIVOGRAPH - WX.PCC saved: cut short after 2 lines"},
      {"F10 before any line", "F1", false, {-2}, "VIVOGRAPH - no picture came"},
      {"the controller gone, given up",
       "F1",
       false,
       {0, 1, -3},
       "VIVOGRAPH - WX.PCC saved: cut short after 2 lines: the controller stopped answering"},
  };
  for (const auto& c : cases) {
    FreshReception t;
    t.s.run.receiver.choices.setPngBesidePictures(c.png);
    t.startReception(c.destination, "WX", "N", "Y");
    std::int64_t at = 2000;
    for (int piece : c.script) {
      if (piece == -2) {
        t.s.keyboard().press("F10", SetUpOpenMs + at);
      } else if (piece == -3) {
        t.s.serial().unplugDuring(SetUpOpenMs + at, SetUpOpenMs + 1000000);
        t.s.keyboard().press("Esc", SetUpOpenMs + at + 1000);
      } else {
        t.deliver(at, piece == -1 ? ResetCodes : t.line(static_cast<std::size_t>(piece)));
      }
      at += 500;
    }
    t.s.runProgram();
    EXPECT_TRUE(t.atMainMenu()) << c.why << ": " << t.s.stoppedWaiting();
    EXPECT_EQ(t.s.machine.display_.progress(), c.summary) << c.why;
  }
  // The next activity takes it away: the window has its own title again.
  FreshReception t;
  t.startReception("F1", "WX", "N", "Y");
  t.deliver(2000, t.line(0) + ResetCodes);
  t.s.keyboard().press("F5", SetUpOpenMs + 5000);
  t.s.runProgram();
  EXPECT_EQ(t.s.machine.display_.progressHistory().back(), "");
}

}  // namespace
}  // namespace vivo::testing
