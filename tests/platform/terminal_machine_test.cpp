#include "platform/terminal/terminal_machine.h"

#include <gtest/gtest.h>
#include <sys/ioctl.h>
#include <sys/wait.h>

#include <atomic>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <functional>
#include <thread>

#include "platform/mini_terminal.h"
#include "platform/pty_pair.h"
#include "platform/terminal/kitty_encoder.h"
#include "support/kitty_commands.h"
#include "support/png_reader.h"

namespace vivo {
namespace {

using testing::MiniTerminal;
using testing::PtyPair;
using testing::steadyMs;

std::string ext(int scan) {
  return std::string{'\0', static_cast<char>(scan)};
}

// A terminal machine on a pseudo-terminal; the test plays the terminal on the master side.
struct MachineOnPty {
  PtyPair terminal;
  std::unique_ptr<TerminalMachine> machine;

  explicit MachineOnPty(StyleChoice graphics = PictureStyle::Braille, bool signals = false,
                        int queryTimeoutMs = 300, const std::string& lpt1 = "/nonexistent/lp0") {
    winsize ws{};
    ws.ws_col = 80;
    ws.ws_row = 25;
    ::ioctl(terminal.master, TIOCSWINSZ, &ws);
    TerminalMachine::Options o;
    o.inputFd = terminal.slave;
    o.outputFd = terminal.slave;
    o.devices.com1 = "/nonexistent/ttyS0";
    o.devices.lpt1 = lpt1;
    o.graphics = graphics;
    o.installSignals = signals;
    o.queryTimeoutMs = queryTimeoutMs;
    machine = std::make_unique<TerminalMachine>(o);
  }
  // Everything the machine has written so far.
  std::string output(int idleMs = 200) const { return terminal.read(SIZE_MAX, idleMs); }
};

TEST(TerminalKeyboard, TerminalSequencesBecomePcKeys) {
  MachineOnPty t;
  Keyboard& keys = t.machine->keyboard();
  EXPECT_EQ(keys.poll(), "");
  ASSERT_TRUE(t.terminal.writeAll("\x1bOPa\x1b[21~\x7f"));
  EXPECT_EQ(keys.waitKey(), ext(59));
  EXPECT_EQ(keys.waitKey(), "a");
  EXPECT_EQ(keys.waitKey(), ext(68));
  EXPECT_EQ(keys.waitKey(), "\b");
  ASSERT_TRUE(t.terminal.writeAll("\x1b"));
  std::int64_t before = steadyMs();
  EXPECT_EQ(keys.waitKey(), "\x1b");
  EXPECT_GE(steadyMs() - before, KeyDecoder::DefaultEscapeTimeoutMs - 50);
  ASSERT_TRUE(
      t.terminal.writeAll("\x1b"
                          "0"));
  EXPECT_EQ(keys.waitKey(), ext(68));
  t.machine->shutdown();
}

TEST(TerminalKeyboard, WaitForInputWakesOnAKey) {
  MachineOnPty t;
  std::thread typist([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    t.terminal.writeAll("q");
  });
  std::int64_t before = steadyMs();
  t.machine->waitForInput(std::nullopt);
  EXPECT_GE(steadyMs() - before, 150);
  typist.join();
  EXPECT_EQ(t.machine->keyboard().poll(), "q");
  t.machine->shutdown();
}

TEST(TerminalDisplay, FramesAreLimitedAndTheLastStateIsShown) {
  MachineOnPty t;
  std::string seen = t.output();
  Display& d = t.machine->display();
  std::uint64_t framesBefore = t.machine->framesWritten();
  // A fast loop that changes the screen thousands of times in about half a second.
  std::int64_t start = steadyMs();
  int n = 0;
  while (steadyMs() - start < 500) {
    d.locate(10, 10);
    d.write("COUNT " + std::to_string(++n), false);
    t.machine->keyboard().poll();
  }
  std::uint64_t frames = t.machine->framesWritten() - framesBefore;
  EXPECT_LE(frames, 500u / TerminalMachine::FrameIntervalMs + 3);
  EXPECT_GE(frames, 5u);
  // Waiting for a key, the machine sends the last state before it blocks.
  std::thread typist([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    t.terminal.writeAll("x");
  });
  t.machine->keyboard().waitKey();
  typist.join();
  seen += t.output();
  MiniTerminal term(80, 25);
  term.feed(seen);
  EXPECT_EQ(term.rowText(9).substr(9, 6 + std::to_string(n).size()), "COUNT " + std::to_string(n));
  t.machine->shutdown();
}

TEST(TerminalDisplay, PauseStillShowsTheScreenAndRingsTheBell) {
  MachineOnPty t;
  t.output();
  t.machine->display().locate(25, 1);
  t.machine->display().write("NOTICE", false);
  t.machine->sound().bell();
  t.machine->clock().pauseMs(100);
  MiniTerminal term(80, 25);
  term.feed(t.output());
  EXPECT_EQ(term.rowText(24).substr(0, 6), "NOTICE");
  EXPECT_EQ(term.bells(), 1);
  t.machine->shutdown();
}

struct AttributeCase {
  const char* reply;
  StyleChoice choice;
  bool insideMultiplexer;
  PictureStyle style;
  int cellWidth, cellHeight;
};

class DeviceAttributes : public ::testing::TestWithParam<AttributeCase> {};

// The queries go out at start-up and the machine does not wait for their answers: they
// are read with the keys, and the picture style follows them.
TEST_P(DeviceAttributes, ChooseThePictureStyle) {
  const AttributeCase& c = GetParam();
  PtyPair terminal;
  winsize ws{};
  ws.ws_col = 80;
  ws.ws_row = 25;
  ::ioctl(terminal.master, TIOCSWINSZ, &ws);
  TerminalMachine::Options o;
  o.inputFd = o.outputFd = terminal.slave;
  o.installSignals = false;
  o.graphics = c.choice;
  o.insideMultiplexer = c.insideMultiplexer;
  o.queryTimeoutMs = 5000;
  std::int64_t before = steadyMs();
  TerminalMachine machine(o);
  EXPECT_LT(steadyMs() - before, 500);
  std::string asked = terminal.read(SIZE_MAX, 200);
  bool queried = asked.find("\x1b[c") != std::string::npos;
  EXPECT_EQ(queried, !c.insideMultiplexer || c.choice != StyleChoice{});
  if (queried) {
    // The kitty query asks about a PNG, the format of every image the program sends.
    std::vector<testing::KittyCommand> kitty = testing::kittyCommands(asked);
    ASSERT_EQ(kitty.size(), 1u);
    EXPECT_EQ(kitty[0].keys["a"], "q");
    EXPECT_EQ(kitty[0].keys["f"], "100");
    testing::DecodedPng dot = testing::decodePng(kitty[0].data);
    EXPECT_EQ(dot.error, "");
    EXPECT_EQ(dot.width, 1u);
    EXPECT_EQ(dot.height, 1u);
    EXPECT_LT(asked.find("\x1b_G"), asked.find("\x1b[c"));
    terminal.writeAll(std::string(c.reply) + "k");
    // A key typed right after the answers comes through as the key.
    EXPECT_EQ(machine.keyboard().waitKey(), "k");
    EXPECT_TRUE(machine.queriesSettled());
  }
  EXPECT_EQ(machine.pictureStyle(), c.style);
  if (c.style != PictureStyle::Braille) {
    EXPECT_EQ(machine.geometry().cellWidth, c.cellWidth);
    EXPECT_EQ(machine.geometry().cellHeight, c.cellHeight);
  }
  machine.shutdown();
}

constexpr const char* KittyOk = "\x1b_Gi=31;OK\x1b\\";
constexpr StyleChoice Auto{};

INSTANTIATE_TEST_SUITE_P(
    Terminals, DeviceAttributes,
    ::testing::Values(
        AttributeCase{"\x1b[6;20;10t\x1b[?63;1;4;22c", Auto, false, PictureStyle::Sixel, 10, 20},
        AttributeCase{"\x1b[4;400;640t\x1b[?62;4c", Auto, false, PictureStyle::Sixel, 8, 16},
        AttributeCase{"\x1b[?1;2c", Auto, false, PictureStyle::Braille, 0, 0},
        AttributeCase{"\x1b[?62;4c", Auto, false, PictureStyle::Braille, 0, 0},
        AttributeCase{"\x1b[6;16;8t\x1b[?65;1;9c", Auto, false, PictureStyle::Braille, 0, 0},
        // kitty, Ghostty, WezTerm: OK before the attributes, with or without sixel.
        AttributeCase{"\x1b[6;20;9t\x1b_Gi=31;OK\x1b\\\x1b[?62;c", Auto, false, PictureStyle::Kitty,
                      9, 20},
        AttributeCase{"\x1b[6;18;9t\x1b_Gi=31;OK\x1b\\\x1b[?62;4;22c", Auto, false,
                      PictureStyle::Kitty, 9, 18},
        // An error, another id, or an OK after the attributes is no kitty terminal.
        AttributeCase{"\x1b[6;20;10t\x1b_Gi=31;ENOTSUPPORTED:no\x1b\\\x1b[?62;4c", Auto, false,
                      PictureStyle::Sixel, 10, 20},
        AttributeCase{"\x1b[6;20;10t\x1b_Gi=7;OK\x1b\\\x1b[?62;1c", Auto, false,
                      PictureStyle::Braille, 0, 0},
        AttributeCase{"\x1b[6;20;10t\x1b[?62;1c\x1b_Gi=31;OK\x1b\\", Auto, false,
                      PictureStyle::Braille, 0, 0},
        // Inside tmux nothing is asked; forcing still works there.
        AttributeCase{"", Auto, true, PictureStyle::Braille, 0, 0},
        AttributeCase{"\x1b[6;20;10t\x1b[?62;1c", PictureStyle::Kitty, true, PictureStyle::Kitty,
                      10, 20},
        AttributeCase{"\x1b[?62;1c", PictureStyle::Sixel, false, PictureStyle::Sixel, 10, 20}));

TEST(DeviceAttributesTimeOut, NoAnswerLeavesBrailleAndKeysWork) {
  PtyPair terminal;
  TerminalMachine::Options o;
  o.inputFd = o.outputFd = terminal.slave;
  o.installSignals = false;
  o.queryTimeoutMs = 300;
  TerminalMachine machine(o);
  EXPECT_FALSE(machine.queriesSettled());
  machine.clock().pauseMs(400);
  EXPECT_TRUE(machine.queriesSettled());
  // A late answer of a kitty terminal, after the time is out, still counts.
  terminal.writeAll(std::string("\x1b[6;20;10t") + KittyOk + "\x1b[?62;cq");
  EXPECT_EQ(machine.keyboard().waitKey(), "q");
  EXPECT_EQ(machine.pictureStyle(), PictureStyle::Kitty);
  machine.shutdown();
}

TEST(TerminalSession, SettingsComeBackAsTheyWere) {
  PtyPair terminal;
  termios before{};
  ASSERT_EQ(::tcgetattr(terminal.slave, &before), 0);
  {
    TerminalMachine::Options o;
    o.inputFd = o.outputFd = terminal.slave;
    o.installSignals = false;
    o.graphics = PictureStyle::Braille;
    TerminalMachine machine(o);
    termios raw{};
    ::tcgetattr(terminal.slave, &raw);
    EXPECT_EQ(raw.c_lflag & (ICANON | ECHO), 0u);
    machine.display().locate(15, 20);
    machine.display().write(" HAVE A GOOD DAY!", true);
    machine.shutdown();
  }
  termios after{};
  ASSERT_EQ(::tcgetattr(terminal.slave, &after), 0);
  EXPECT_EQ(after.c_lflag, before.c_lflag);
  EXPECT_EQ(after.c_iflag, before.c_iflag);
  EXPECT_EQ(after.c_oflag, before.c_oflag);
  EXPECT_EQ(0, std::memcmp(after.c_cc, before.c_cc, sizeof before.c_cc));
  MiniTerminal term(80, 25);
  term.feed(terminal.read(SIZE_MAX, 200));
  EXPECT_EQ(term.rowText(14).substr(19, 17), " HAVE A GOOD DAY!");
  EXPECT_TRUE(term.cursorVisible());
  EXPECT_EQ(term.cursorRow(), 15);
}

TEST(TerminalSession, TerminationSignalEndsTheNextWait) {
  for (int sig : {SIGTERM, SIGHUP, SIGINT}) {
    MachineOnPty t(PictureStyle::Braille, true);
    std::thread sender([sig] {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      ::kill(::getpid(), sig);
    });
    std::int64_t before = steadyMs();
    EXPECT_THROW(t.machine->clock().pauseMs(10000), TerminationRequest) << sig;
    EXPECT_LT(steadyMs() - before, 5000);
    sender.join();
    EXPECT_THROW(t.machine->keyboard().poll(), TerminationRequest);
    t.machine->shutdown();
  }
}

TEST(TerminalSession, ResizeIsRedrawnAtTheNewSize) {
  MachineOnPty t(PictureStyle::Braille, true);
  t.machine->display().locate(1, 1);
  t.machine->display().write("TOP", false);
  t.machine->clock().pauseMs(50);
  t.output();
  winsize ws{};
  ws.ws_col = 60;
  ws.ws_row = 20;
  ::ioctl(t.terminal.master, TIOCSWINSZ, &ws);
  ::kill(::getpid(), SIGWINCH);
  t.machine->clock().pauseMs(100);
  EXPECT_EQ(t.machine->geometry().columns, 60);
  MiniTerminal term(60, 20);
  term.feed(t.output());
  std::string all;
  for (int r = 0; r < 20; ++r) all += term.rowText(r);
  EXPECT_NE(all.find("please enlarge it"), std::string::npos);
  t.machine->shutdown();
}

TEST(TerminalSession, ATerminalThatGoesAwayEndsTheProgram) {
  MachineOnPty t;
  t.terminal.closeMaster();
  EXPECT_THROW(t.machine->keyboard().waitKey(), TerminationRequest);
  t.machine->shutdown();
}

// A screen that stands while the program waits on a file, a printer or a pause goes out
// before the wait, even right after a frame, when the frame limit would hold it back.
TEST(TerminalDisplay, AScreenBeforeAWaitIsShownDespiteTheFrameLimit) {
  char dir[] = "/tmp/vivograph-show-XXXXXX";
  ASSERT_NE(::mkdtemp(dir), nullptr);
  const std::string printout = std::string(dir) + "/printout.prn";
  struct Case {
    const char* text;
    std::function<void(TerminalMachine&)> wait;
  } cases[] = {
      {"SAVING DATA ",
       [&](TerminalMachine& m) { m.files().create(std::string(dir) + "/FAXCFG.DAT")->close(); }},
      {"PRINTING",
       [&](TerminalMachine& m) {
         m.printer().open("LPT1:");
         m.printer().close();
       }},
      {"PAUSING", [](TerminalMachine& m) { m.clock().pauseMs(1); }},
  };
  for (const Case& c : cases) {
    MachineOnPty t(PictureStyle::Braille, false, 300, printout);
    Display& d = t.machine->display();
    d.locate(5, 1);
    d.write("BEFORE", false);
    t.machine->keyboard().poll();  // a frame goes out now
    d.locate(15, 15);
    d.write(c.text, false);
    c.wait(*t.machine);
    MiniTerminal term(80, 25);
    term.feed(t.output(100));
    EXPECT_EQ(term.rowText(14).substr(14, std::string(c.text).size()), c.text);
    t.machine->shutdown();
  }
  std::filesystem::remove_all(dir);
}

// Esc during the error report's wait ends it at once; other keys are taken and dropped.
TEST(TerminalKeyboard, WaitForEscapeTakesALoneEscAtOnce) {
  MachineOnPty t;
  Keyboard& keys = t.machine->keyboard();
  ASSERT_TRUE(t.terminal.writeAll("a\x1bOP"));
  std::int64_t before = steadyMs();
  EXPECT_FALSE(keys.waitForEscape(300));
  EXPECT_GE(steadyMs() - before, 290);
  EXPECT_EQ(keys.poll(), "");  // "a" and F1 were dropped
  std::thread typist([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    t.terminal.writeAll("\x1b");
  });
  before = steadyMs();
  EXPECT_TRUE(keys.waitForEscape(5000));
  std::int64_t took = steadyMs() - before;
  typist.join();
  EXPECT_LT(took, 100 + 100);  // the Esc came after 100 ms; taken well before 400 ms
  t.machine->shutdown();
}

}  // namespace
}  // namespace vivo

namespace vivo {
namespace {

// The program run in a child process on an 80 x 25 pseudo-terminal, as a user's terminal
// would have it: `program` gets the options for that terminal and ends the child (a signal
// or _exit). What the child wrote, and how it ended.
struct ChildRun {
  std::string written;
  int status = 0;
};
ChildRun runOnTerminal(const std::function<void(TerminalMachine::Options)>& program) {
  PtyPair terminal;
  winsize ws{};
  ws.ws_col = 80;
  ws.ws_row = 25;
  ::ioctl(terminal.master, TIOCSWINSZ, &ws);
  pid_t child = ::fork();
  if (child == 0) {
    TerminalMachine::Options o;
    o.inputFd = o.outputFd = terminal.slave;
    o.installSignals = true;
    o.queryTimeoutMs = 0;
    program(o);
    ::_exit(3);
  }
  ChildRun run;
  if (child < 0) return run;
  run.written = terminal.read(SIZE_MAX, 1500);
  ::waitpid(child, &run.status, 0);
  return run;
}

// Every way out takes the kitty images off the screen: the end of the program after a
// termination signal, and a crash, whose handler can only send fixed bytes.
TEST(KittyCleanup, ImagesAreDeletedOnEveryWayOut) {
  for (bool crash : {false, true}) {
    ChildRun run = runOnTerminal([crash](TerminalMachine::Options o) {
      // A picture on the screen, then the signal.
      o.graphics = PictureStyle::Kitty;
      TerminalMachine machine(o);
      machine.display().setMode(ScreenMode::Graphics640);
      for (int x = 0; x < 640; x += 2) machine.display().setDot(x, 10);
      machine.clock().pauseMs(100);
      if (crash) ::raise(SIGSEGV);
      ::raise(SIGTERM);
      try {
        machine.clock().pauseMs(5000);
      } catch (const TerminationRequest&) {
        machine.shutdown();
        ::_exit(0);
      }
    });
    if (crash) {
      EXPECT_TRUE(WIFSIGNALED(run.status) && WTERMSIG(run.status) == SIGSEGV);
    } else {
      EXPECT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0);
    }
    std::size_t image = run.written.rfind("\x1b_Ga=T");
    ASSERT_NE(image, std::string::npos) << "crash " << crash;
    EXPECT_NE(run.written.find(KittyDeleteImages, image), std::string::npos) << "crash " << crash;
  }
}

// A crash can cut a frame short in the middle of a scroll kept to the screen's columns,
// with the terminal's left and right margins set: what the crash sends gives the shell
// the whole width back, so that its own scrolling moves every column again.
TEST(CrashReset, GivesTheWholeWidthBack) {
  ChildRun run = runOnTerminal([](TerminalMachine::Options o) {
    TerminalMachine machine(o);
    machine.clock().pauseMs(50);
    // The first half of a scroll in the screen's first 40 columns, as a frame has it.
    const char cut[] = "\x1b[?69h\x1b[1;40s";
    ssize_t ignored = ::write(o.outputFd, cut, sizeof cut - 1);
    (void)ignored;
    ::raise(SIGSEGV);
  });
  ASSERT_TRUE(WIFSIGNALED(run.status) && WTERMSIG(run.status) == SIGSEGV);
  testing::MiniTerminal screen(80, 25);
  screen.feed(run.written);
  // The shell then writes at the right edge and scrolls the whole screen by a line.
  screen.feed("\x1b[24;70HX\x1b[25;1H\n");
  EXPECT_EQ(screen.glyph(22, 69), U'X') << "column 70 did not scroll with the others";
}

}  // namespace
}  // namespace vivo
