#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <memory>
#include <thread>

#include "platform/posix/posix_serial.h"
#include "platform/pty_pair.h"
#include "platform/temp_dir.h"
#include "platform/terminal/terminal_machine.h"

namespace vivo {
namespace {

using testing::PtyPair;
using testing::steadyMs;

constexpr const char* Com1 = "COM1:1200,N,8,1,CS0,DS0,CD0";

DeviceMap mapWithCom1(const std::string& path) {
  DeviceMap map;
  map.com1 = path;
  map.com2 = "/nonexistent/ttyS1";
  return map;
}

std::string everyByteValue(int times) {
  std::string bytes;
  for (int t = 0; t < times; ++t)
    for (int b = 0; b < 256; ++b) bytes.push_back(static_cast<char>(b));
  return bytes;
}

// Waits until the port holds `count` bytes or `timeoutMs` has passed; takes them all.
Bytes collect(PosixSerialPort& port, std::size_t count, int timeoutMs = 5000) {
  Bytes got;
  std::int64_t end = steadyMs() + timeoutMs;
  while (got.size() < count && steadyMs() < end) {
    pollfd p{port.wakeUpFd(), POLLIN, 0};
    ::poll(&p, 1, 100);
    port.clearWakeUp();
    got += port.takeAll();
  }
  return got;
}

// The terminal machine on a pseudo-terminal as the program's terminal, with COM1 on
// another.
struct MachineWithLine {
  PtyPair terminal;
  PtyPair line;
  std::unique_ptr<TerminalMachine> machine;
  PosixSerialPort* port = nullptr;

  MachineWithLine() {
    TerminalMachine::Options options;
    options.inputFd = terminal.slave;
    options.outputFd = terminal.slave;
    options.devices = mapWithCom1(line.path);
    options.graphics = PictureStyle::Braille;
    options.installSignals = false;
    machine = std::make_unique<TerminalMachine>(options);
    machine->serial().open(Com1);
    port = &static_cast<PosixSerialPort&>(machine->serial());
  }
  ~MachineWithLine() {
    machine->serial().close();
    machine->shutdown();
  }
  // One pass of the receive loop for lines of `lineBytes`: the keyboard, a hint for the
  // rest of the line with the line's length, the wait, a take. Returns the key polled.
  Bytes pass(Bytes& got, std::size_t lineBytes) {
    Bytes key = machine->keyboard().poll();
    std::size_t have = got.size() % lineBytes;
    port->setWakeHint(lineBytes - have, "\x1b@", have == 0 ? 20 : 0, lineBytes);
    machine->waitForInput(machine->clock().nowMs() + 1000);
    got += port->takeAll();
    return key;
  }
};

TEST(SerialPort, EveryByteValuePassesBothWaysUnchanged) {
  PtyPair line;
  PosixSerialPort port(mapWithCom1(line.path));
  port.open(Com1);
  ASSERT_TRUE(port.isOpen());
  const std::string bytes = everyByteValue(4);
  ASSERT_TRUE(line.writeAll(bytes));
  EXPECT_EQ(collect(port, bytes.size()), bytes);
  port.send(bytes);
  EXPECT_EQ(line.read(bytes.size()), bytes);
  port.close();
  EXPECT_FALSE(port.isOpen());
}

TEST(SerialPort, TheLastCommandBeforeClosingStillReachesTheController) {
  // The controller reads the line only after the program has closed its side: the reset
  // command sent just before the close must still be there to read.
  PtyPair line;
  PosixSerialPort port(mapWithCom1(line.path));
  port.open(Com1);
  // The program's is the only opening of the line, as with the simulator.
  line.closeSlave();
  port.send("\x03\x03\x03RCVE\r");
  port.close();
  EXPECT_EQ(line.read(8, 500), "\x03\x03\x03RCVE\r");
}

TEST(SerialPort, LineIsRawAtTheSpeedAskedFor) {
  PtyPair line;
  PosixSerialPort port(mapWithCom1(line.path));
  port.open(Com1);
  termios tio{};
  int fd = ::open(line.path.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::tcgetattr(fd, &tio), 0);
  ::close(fd);
  EXPECT_EQ(::cfgetispeed(&tio), B1200);
  EXPECT_EQ(tio.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
  EXPECT_EQ(tio.c_cflag & (PARENB | CSTOPB | CRTSCTS), 0u);
  EXPECT_NE(tio.c_cflag & CLOCAL, 0u);
  EXPECT_EQ(tio.c_iflag & (IXON | IXOFF | ICRNL), 0u);
  EXPECT_EQ(tio.c_lflag & (ICANON | ECHO | ISIG), 0u);
  EXPECT_EQ(tio.c_oflag & OPOST, 0u);
}

// The receive loop pauses and waits for the user; the reader thread must keep draining
// the line meanwhile, far past what the kernel itself would hold.
TEST(SerialPort, BytesSentDuringAFiveSecondPauseAllArrive) {
  MachineWithLine m;
  TerminalMachine& machine = *m.machine;
  PtyPair& line = m.line;

  std::string sent;
  for (int i = 0; sent.size() < 20 * 1024; ++i)
    sent += everyByteValue(1).substr(static_cast<std::size_t>(i % 7));
  // Then a burst far larger than a pseudo-terminal's own buffer.
  sent += std::string(512 * 1024, 'X');
  bool writerOk = true;
  std::thread writer([&] {
    // The first 20 KB in pieces over about four seconds, as a slow line brings them.
    const std::size_t firstPart = 20 * 1024;
    for (std::size_t at = 0; at < firstPart; at += 512) {
      writerOk =
          writerOk && line.writeAll(sent.substr(at, std::min<std::size_t>(512, firstPart - at)));
      std::this_thread::sleep_for(std::chrono::milliseconds(90));
    }
    writerOk = writerOk && line.writeAll(sent.substr(firstPart));
  });
  std::int64_t before = steadyMs();
  machine.clock().pauseMs(5000);
  std::int64_t slept = steadyMs() - before;
  writer.join();
  EXPECT_TRUE(writerOk) << "the writer stalled: the port was not drained during the pause";
  EXPECT_GE(slept, 5000);
  EXPECT_LT(slept, 7000);
  Bytes got = machine.serial().takeAll();
  // The tail of the burst may still be on its way.
  got += collect(*m.port, sent.size() - got.size(), 3000);
  EXPECT_EQ(got.size(), sent.size());
  EXPECT_TRUE(got == sent);
}

TEST(SerialPort, WaitForInputWakesWhenBytesArrive) {
  MachineWithLine m;
  std::thread writer([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    m.line.writeAll("HELLO");
  });
  std::int64_t before = steadyMs();
  m.machine->waitForInput(std::nullopt);
  std::int64_t waited = steadyMs() - before;
  writer.join();
  EXPECT_GE(waited, 250);
  EXPECT_LT(waited, 3000);
  EXPECT_GT(m.machine->serial().waiting(), 0u);
}

TEST(SerialPort, DeviceThatGoesAwayIsFailure57AfterItsBytes) {
  PtyPair line;
  line.closeSlave();
  PosixSerialPort port(mapWithCom1(line.path));
  port.open(Com1);
  ASSERT_TRUE(line.writeAll("abc"));
  EXPECT_EQ(collect(port, 3), "abc");
  ASSERT_TRUE(line.writeAll("de"));
  std::int64_t end = steadyMs() + 3000;
  while (port.waiting() < 2 && steadyMs() < end)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  line.closeMaster();
  end = steadyMs() + 3000;
  int code = 0;
  std::string device;
  FailureReason reason = FailureReason::Unknown;
  Bytes before;
  while (code == 0 && steadyMs() < end) {
    try {
      before += port.takeAll();
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    } catch (const DeviceFailure& f) {
      code = f.code;
      device = f.device;
      reason = f.reason;
    }
  }
  EXPECT_EQ(before, "de");
  EXPECT_EQ(code, failure::DeviceIoError);
  // The report names the device the user gave and says it was disconnected.
  EXPECT_EQ(device, line.path);
  EXPECT_EQ(reason, FailureReason::DeviceGone);
  // It stays failed until the port is closed.
  EXPECT_THROW(port.waiting(), DeviceFailure);
  port.close();
  EXPECT_EQ(port.waiting(), 0u);
}

// Waits until the port reports its device gone; returns the bytes taken before.
Bytes takeUntilGone(PosixSerialPort& port) {
  Bytes before;
  std::int64_t end = steadyMs() + 3000;
  while (steadyMs() < end) {
    try {
      before += port.takeAll();
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    } catch (const DeviceFailure& f) {
      EXPECT_EQ(f.reason, FailureReason::DeviceGone);
      return before;
    }
  }
  ADD_FAILURE() << "the port never reported its device gone";
  return before;
}

// The controller unplugged and plugged in again behind the same link (a new
// pseudo-terminal, as a simulator started again makes): every retry opens the path
// again; once it is back the port goes on, and what the program sends reaches the new
// device.
TEST(SerialPort, ADeviceThatComesBackBehindItsLinkIsOpenedAgainByTheRetry) {
  testing::TempDir dir;
  std::string link = dir.file("com1");
  auto first = std::make_unique<PtyPair>();
  ASSERT_EQ(::symlink(first->path.c_str(), link.c_str()), 0);
  PosixSerialPort port(mapWithCom1(link));
  port.open(Com1);
  ASSERT_TRUE(first->writeAll("ab"));
  EXPECT_EQ(collect(port, 2), "ab");
  first->closeSlave();
  first->closeMaster();
  EXPECT_EQ(takeUntilGone(port), "");
  // While nothing stands behind the link, each retry fails the same way, naming the link.
  ASSERT_EQ(::unlink(link.c_str()), 0);
  for (int retry = 0; retry < 3; ++retry) {
    try {
      port.waiting();
      ADD_FAILURE() << "a retry without the device succeeded";
    } catch (const DeviceFailure& f) {
      EXPECT_EQ(f.code, failure::DeviceIoError);
      EXPECT_EQ(f.reason, FailureReason::DeviceGone);
      EXPECT_EQ(f.device, link);
    }
    EXPECT_TRUE(port.isOpen());
  }
  PtyPair second;
  ASSERT_EQ(::symlink(second.path.c_str(), link.c_str()), 0);
  EXPECT_NO_THROW(port.waiting());
  ASSERT_TRUE(second.writeAll("xyz"));
  EXPECT_EQ(collect(port, 3), "xyz");
  port.send("FAX\r");
  EXPECT_EQ(second.read(4), "FAX\r");
  port.close();
  EXPECT_FALSE(port.isOpen());
}

TEST(SerialPort, FullBufferIsFailure69Once) {
  PtyPair line;
  PosixSerialPort port(mapWithCom1(line.path), 1000);
  port.open(Com1);
  ASSERT_TRUE(line.writeAll(std::string(3000, 'z')));
  std::int64_t end = steadyMs() + 3000;
  int code = 0;
  std::string device;
  while (code == 0 && steadyMs() < end) {
    try {
      port.waiting();
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    } catch (const DeviceFailure& f) {
      code = f.code;
      device = f.device;
    }
  }
  EXPECT_EQ(code, failure::SerialOverflow);
  EXPECT_EQ(device, line.path);
  EXPECT_EQ(port.takeAll(), std::string(1000, 'z'));
}

struct OpenFailureCase {
  const char* what;
  std::string path;
  std::string comOpenString;
  int code;
};

class SerialOpenFailures : public ::testing::TestWithParam<OpenFailureCase> {};

TEST_P(SerialOpenFailures, GiveTheCodeTheUserSees) {
  const OpenFailureCase& c = GetParam();
  PosixSerialPort port(mapWithCom1(c.path));
  try {
    port.open(c.comOpenString);
    FAIL() << "opened " << c.what;
  } catch (const DeviceFailure& f) {
    EXPECT_EQ(f.code, c.code) << c.what << ": " << f.what();
  }
  EXPECT_FALSE(port.isOpen());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SerialOpenFailures,
    ::testing::Values(OpenFailureCase{"a missing device", "/nonexistent/ttyUSB9", Com1,
                                      failure::DeviceTimeout},
                      OpenFailureCase{"a device that is no serial port", "/dev/null", Com1,
                                      failure::DeviceTimeout},
                      OpenFailureCase{"COM2 on a missing device", "/dev/null",
                                      "COM2:1200,N,8,1,CS0,DS0,CD0", failure::DeviceTimeout},
                      OpenFailureCase{"a port the map lacks", "/dev/null", "COM3:1200,N,8,1",
                                      failure::DeviceTimeout},
                      OpenFailureCase{"no port name", "/dev/null", "LPT1:", failure::BadFileName}));

TEST(SerialPort, RefusedPermissionIsFailure70) {
  if (::geteuid() == 0) GTEST_SKIP() << "root may open any device";
  PtyPair line;
  ASSERT_EQ(::chmod(line.path.c_str(), 0), 0);
  PosixSerialPort port(mapWithCom1(line.path));
  try {
    port.open(Com1);
    FAIL();
  } catch (const DeviceFailure& f) {
    EXPECT_EQ(f.code, failure::PermissionDenied);
  }
}

TEST(SerialPort, OpeningTwiceIsFailure55AndClosedPortTakesNothing) {
  PtyPair line;
  PosixSerialPort port(mapWithCom1(line.path));
  EXPECT_EQ(port.waiting(), 0u);
  EXPECT_EQ(port.takeAll(), "");
  port.open(Com1);
  try {
    port.open(Com1);
    FAIL();
  } catch (const DeviceFailure& f) {
    EXPECT_EQ(f.code, failure::FileAlreadyOpen);
  }
  port.close();
  port.close();
  EXPECT_THROW(port.send("x"), DeviceFailure);
  // Reopened, the port works again.
  port.open(Com1);
  ASSERT_TRUE(line.writeAll("again"));
  EXPECT_EQ(collect(port, 5), "again");
}

// The failure a second opening of the line meets while the first holds it.
DeviceFailure secondOpening(const std::string& path) {
  PosixSerialPort second(mapWithCom1(path));
  try {
    second.open(Com1);
  } catch (const DeviceFailure& f) {
    return f;
  }
  ADD_FAILURE() << "a second program opened " << path;
  return DeviceFailure(0);
}

TEST(SerialPort, ASecondProgramIsRefusedAndToldWhichProgramHoldsTheLine) {
  // As root the exclusive mark of the line lets anybody in; only the lock keeps a second
  // program out. Other users are kept out by both.
  if (::geteuid() != 0)
    std::cerr << "[ NOTE     ] not root: the exclusive mark refuses the second program before "
                 "the lock is asked; the lock itself is not tried\n";
  PtyPair line;
  {
    SCOPED_TRACE("a second opening in this program");
    PosixSerialPort first(mapWithCom1(line.path));
    first.open(Com1);
    DeviceFailure f = secondOpening(line.path);
    EXPECT_EQ(f.code, failure::DeviceUnavailable);
    EXPECT_EQ(f.reason, FailureReason::InUse);
    EXPECT_EQ(f.device, line.path);
    EXPECT_EQ(f.holder, ::getpid());
    // The first still has the line to itself and whole.
    ASSERT_TRUE(line.writeAll("mine"));
    EXPECT_EQ(collect(first, 4), "mine");
    first.close();
    // Once closed, the line is free again.
    PosixSerialPort third(mapWithCom1(line.path));
    EXPECT_NO_THROW(third.open(Com1));
  }
  {
    SCOPED_TRACE("another program");
    int ready[2], done[2];
    ASSERT_EQ(::pipe(ready), 0);
    ASSERT_EQ(::pipe(done), 0);
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      PosixSerialPort holder(mapWithCom1(line.path));
      holder.open(Com1);
      char c = 'r';
      if (::write(ready[1], &c, 1) != 1) ::_exit(2);
      if (::read(done[0], &c, 1) < 0) ::_exit(3);
      ::_exit(0);
    }
    char c = 0;
    ASSERT_EQ(::read(ready[0], &c, 1), 1);
    DeviceFailure f = secondOpening(line.path);
    EXPECT_EQ(f.reason, FailureReason::InUse);
    EXPECT_EQ(f.holder, child);
    c = 'd';
    EXPECT_EQ(::write(done[1], &c, 1), 1);
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    for (int fd : {ready[0], ready[1], done[0], done[1]}) ::close(fd);
  }
}

struct ComStringCase {
  std::string text;
  int port, baud;
  char parity;
  int dataBits, stopBits;
};

TEST(ComOpenString, FieldsAreRead) {
  const ComStringCase cases[] = {{"COM1:1200,N,8,1,CS0,DS0,CD0", 1, 1200, 'N', 8, 1},
                                 {"COM2:1200,N,8,1,CS0,DS0,CD0", 2, 1200, 'N', 8, 1},
                                 {"com1:9600,e,7,2", 1, 9600, 'E', 7, 2},
                                 {"COM1:", 1, 1200, 'N', 8, 1}};
  for (const auto& c : cases) {
    ComSettings s = parseComOpenString(c.text);
    EXPECT_EQ(s.port, c.port) << c.text;
    EXPECT_EQ(s.baud, c.baud) << c.text;
    EXPECT_EQ(s.parity, c.parity) << c.text;
    EXPECT_EQ(s.dataBits, c.dataBits) << c.text;
    EXPECT_EQ(s.stopBits, c.stopBits) << c.text;
  }
  for (const char* bad : {"COM", "COMX:1200", "COM1:1234", "COM1:1200,Q", "COM1:fast"})
    EXPECT_THROW(parseComOpenString(bad), DeviceFailure) << bad;
}

TEST(WakeHint, APatternMayStandInTheBytesOrBeginBeforeThem) {
  struct Case {
    Bytes bytes, pattern;
    bool may;
  };
  const Case cases[] = {{"abc\x1b@def", "\x1b@", true},
                        {"@def", "\x1b@", true},
                        {"abc\x1b", "\x1b@", false},
                        {"abcdef", "\x1b@", false},
                        {"xy", "wxyz", false},
                        {"yzab", "wxyz", true},
                        {"a", "", true},
                        {"", "", false},
                        {"", "\x1b@", false}};
  for (const Case& c : cases) EXPECT_EQ(mayHoldPattern(c.bytes, c.pattern), c.may) << c.bytes;
}

// Waits up to `timeoutMs` for the port to signal bytes worth waking for.
bool wokenWithin(PosixSerialPort& port, int timeoutMs) {
  std::int64_t end = steadyMs() + timeoutMs;
  for (;;) {
    if (port.hasNews()) return true;
    std::int64_t left = end - steadyMs();
    if (left <= 0) return false;
    pollfd p{port.wakeUpFd(), POLLIN, 0};
    ::poll(&p, 1, static_cast<int>(left));
    port.clearWakeUp();
  }
}

// The program is woken for the bytes that may complete a line, for the reset codes, and
// for the first bytes of a line after a short while; not for each byte that comes.
TEST(WakeHint, WakesOnlyForBytesWorthAPass) {
  PtyPair line;
  PosixSerialPort port(mapWithCom1(line.path));
  port.open(Com1);
  // The first bytes of a line on a quiet line: after the latency, though far fewer than
  // the count.
  port.setWakeHint(1000, "\x1b@", 20);
  ASSERT_TRUE(line.writeAll("abc"));
  EXPECT_TRUE(wokenWithin(port, 2000));
  EXPECT_EQ(port.takeAll(), "abc");

  // Without a hint after a take, any byte is worth it.
  ASSERT_TRUE(line.writeAll("z"));
  EXPECT_TRUE(wokenWithin(port, 2000));
  EXPECT_EQ(port.takeAll(), "z");

  // Not before the count: well past the reader's tick, 60 of 100 bytes are no reason.
  port.setWakeHint(100, "\x1b@", 0);
  ASSERT_TRUE(line.writeAll(Bytes(60, 'a')));
  EXPECT_FALSE(wokenWithin(port, 4 * PosixSerialPort::StreamTickMs));
  EXPECT_EQ(port.waiting(), 60u);
  ASSERT_TRUE(line.writeAll(Bytes(40, 'b')));
  EXPECT_TRUE(wokenWithin(port, 2000));
  EXPECT_EQ(port.takeAll(), Bytes(60, 'a') + Bytes(40, 'b'));

  // The reset codes, fewer bytes than the count, and the end of codes that began before.
  // While bytes stream in the reader sees them at its planned reads, which at this line's
  // speed may be seconds apart: the wait allows for that.
  for (const Bytes& codes : {Bytes("xx\x1b@"), Bytes("@")}) {
    port.setWakeHint(1000, "\x1b@", 0);
    ASSERT_TRUE(line.writeAll(codes));
    EXPECT_TRUE(wokenWithin(port, 20000)) << codes;
    EXPECT_EQ(port.takeAll(), codes);
  }
  port.close();
}

TEST(WakeHint, AQuietLineKeepsTheReaderAsleep) {
  PtyPair line;
  PosixSerialPort port(mapWithCom1(line.path));
  port.open(Com1);
  port.setWakeHint(649, "\x1b@", 20);
  ASSERT_TRUE(line.writeAll("abc"));
  ASSERT_TRUE(wokenWithin(port, 2000));
  port.takeAll();
  port.setWakeHint(646, "\x1b@", 0);
  // Once the reader has seen the line go quiet it sleeps until a byte comes.
  std::this_thread::sleep_for(std::chrono::milliseconds(4 * PosixSerialPort::StreamTickMs));
  std::uint64_t before = port.readerWakeups();
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  EXPECT_EQ(port.readerWakeups(), before);
  port.close();
}

// What the reader's plan relies on: a tty that nobody reads keeps at least
// LineBufferBound bytes, every one of them, in raw mode.
TEST(LineBuffer, APseudoTerminalNobodyReadsKeepsTheBoundTheReaderReliesOn) {
  PtyPair line;
  termios tio{};
  ASSERT_EQ(::tcgetattr(line.slave, &tio), 0);
  ::cfmakeraw(&tio);
  ASSERT_EQ(::tcsetattr(line.slave, TCSANOW, &tio), 0);
  ::fcntl(line.master, F_SETFL, ::fcntl(line.master, F_GETFL) | O_NONBLOCK);
  std::string sent;
  for (;;) {
    std::string piece = everyByteValue(4).substr(sent.size() % 7, 512);
    ssize_t n = ::write(line.master, piece.data(), piece.size());
    if (n <= 0) break;
    sent += piece.substr(0, static_cast<std::size_t>(n));
    if (static_cast<std::size_t>(n) < piece.size() || sent.size() > (1u << 20)) break;
  }
  EXPECT_GE(sent.size(), PosixSerialPort::LineBufferBound);
  std::string got;
  char buffer[65536];
  ::fcntl(line.slave, F_SETFL, ::fcntl(line.slave, F_GETFL) | O_NONBLOCK);
  for (ssize_t n; (n = ::read(line.slave, buffer, sizeof buffer)) > 0;)
    got.append(buffer, static_cast<std::size_t>(n));
  EXPECT_TRUE(got == sent) << got.size() << " of " << sent.size() << " bytes came back";
}

// Sends `lines` lines of `lineBytes` bytes at `bytesPerSecond` in batches of what is due,
// at most every 2 ms (as a driver or a sending program hands them over), while the test
// thread plays the receive loop: a hint for the rest of the line (or `hintBytes`), then
// a take. Returns the bytes taken; `loopWakes` counts the wakes.
Bytes streamLines(PtyPair& line, PosixSerialPort& port, double bytesPerSecond, std::size_t lines,
                  std::size_t lineBytes, std::size_t hintBytes, std::uint64_t& loopWakes) {
  const std::size_t total = lines * lineBytes;
  Bytes sent;
  for (std::size_t i = 0; i < total; ++i) sent.push_back(static_cast<char>(i * 7 % 251));
  std::atomic<bool> finished{false};
  std::thread writer([&] {
    std::int64_t start = steadyMs();
    std::size_t done = 0;
    while (done < total) {
      auto due = static_cast<std::size_t>(static_cast<double>(steadyMs() - start) * bytesPerSecond /
                                          1000.0);
      due = std::min(std::max(due, done + 1), total);
      line.writeAll(sent.substr(done, due - done));
      done = due;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    finished = true;
  });
  Bytes got;
  std::int64_t end = steadyMs() + 20000;
  while (got.size() < total && steadyMs() < end) {
    std::size_t have = got.size() % lineBytes;
    port.setWakeHint(hintBytes ? hintBytes : lineBytes - have, "\x1b@", have == 0 ? 20 : 0,
                     lineBytes);
    pollfd p{port.wakeUpFd(), POLLIN, 0};
    ::poll(&p, 1, 1000);
    port.clearWakeUp();
    // Once all is sent, what a hint for more than comes still waits is taken too.
    if (!port.hasNews() && !finished) continue;
    ++loopWakes;
    got += port.takeAll();
  }
  writer.join();
  EXPECT_TRUE(got == sent) << got.size() << " of " << sent.size() << " bytes, or others";
  return got;
}

// While a steady stream comes the reader sleeps to the time the bytes the program asked
// for should be there, rather than waking for every batch the line brings.
TEST(WakeHint, AStreamIsReadToAPlanNotBatchByBatch) {
  PtyPair line;
  PosixSerialPort port(mapWithCom1(line.path));
  port.open(Com1);
  std::uint64_t loopWakes = 0;
  // 50 kB/s for 1.3 s: 100 lines in some 650 batches.
  std::uint64_t before = port.readerWakeups();
  streamLines(line, port, 50000, 100, 647, 0, loopWakes);
  std::uint64_t readerWakes = port.readerWakeups() - before;
  // At most two wakes of each a line (about one is usual).
  EXPECT_LE(readerWakes, 200u) << "the reader woke for batches, not for lines";
  EXPECT_LE(loopWakes, 200u);
  port.close();
}

// Standard error is the user's terminal while the program runs: anything the reader wrote
// there would land in the middle of the screen, once a wake.
TEST(WakeHint, TheReaderWritesNothingOnStandardError) {
  char name[] = "/tmp/vivograph-stderr-XXXXXX";
  int file = ::mkstemp(name);
  ASSERT_GE(file, 0);
  ::unlink(name);
  std::fflush(stderr);
  int saved = ::dup(2);
  ::dup2(file, 2);
  {
    PtyPair line;
    PosixSerialPort port(mapWithCom1(line.path));
    port.open(Com1);
    std::uint64_t loopWakes = 0;
    streamLines(line, port, 50000, 20, 647, 0, loopWakes);
    port.close();
  }
  std::fflush(stderr);
  ::dup2(saved, 2);
  ::close(saved);
  struct stat written {};
  ::fstat(file, &written);
  std::string text(static_cast<std::size_t>(std::min<off_t>(written.st_size, 300)), '\0');
  ssize_t got = ::pread(file, text.data(), text.size(), 0);
  ::close(file);
  EXPECT_EQ(written.st_size, 0) << "the reader wrote: " << text.substr(0, got > 0 ? got : 0);
}

// However much the program asks for, the reader reads the line before the kernel's
// buffer could fill at the rate the bytes come.
TEST(WakeHint, TheReaderReadsLongBeforeTheKernelBufferFills) {
  PtyPair line;
  PosixSerialPort port(mapWithCom1(line.path));
  port.open(Com1);
  std::uint64_t loopWakes = 0;
  // 100 kB/s, and a hint for far more than comes in a second.
  streamLines(line, port, 100000, 150, 647, 1 << 20, loopWakes);
  // What the reader's sleeps let come at the rate it measured (how late the machine
  // then wakes it is not the plan's to say).
  EXPECT_LE(port.largestPlannedBacklog(), PosixSerialPort::LineBufferBound / 2);
  port.close();
}

// A controller answers a few commands, stays quiet a while, then sends a picture at full
// speed, through a sender that drops what the line does not take at once (as a serial
// line does when nobody reads): the few answers must not send the reader into a sleep
// the picture overruns.
TEST(WakeHint, AFewAnswersThenAPictureAtFullSpeedLoseNothing) {
  PtyPair line;
  PosixSerialPort port(mapWithCom1(line.path));
  port.open(Com1);
  ::fcntl(line.master, F_SETFL, ::fcntl(line.master, F_GETFL) | O_NONBLOCK);
  Bytes sent;
  std::size_t dropped = 0;
  auto send = [&](const Bytes& bytes) {
    ssize_t n = ::write(line.master, bytes.data(), bytes.size());
    std::size_t taken = n > 0 ? static_cast<std::size_t>(n) : 0;
    sent += bytes.substr(0, taken);
    dropped += bytes.size() - taken;
  };
  std::atomic<bool> finished{false};
  std::thread controller([&] {
    for (int answer = 0; answer < 6; ++answer) {
      send("cmd:" + std::to_string(answer) + "\r\n");
      std::this_thread::sleep_for(std::chrono::milliseconds(15));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    // 100 kB/s for a second, in batches every 2 ms.
    for (int batch = 0; batch < 500; ++batch) {
      send(Bytes(200, static_cast<char>('a' + batch % 26)));
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    finished = true;
  });
  Bytes got;
  std::int64_t end = steadyMs() + 20000;
  while (!(finished && got.size() >= sent.size()) && steadyMs() < end) {
    // As the receive loop asks: a whole line, the first bytes of one after a moment.
    port.setWakeHint(647, "\x1b@", 20, 647);
    pollfd p{port.wakeUpFd(), POLLIN, 0};
    ::poll(&p, 1, 100);
    port.clearWakeUp();
    got += port.takeAll();
  }
  controller.join();
  EXPECT_EQ(dropped, 0u) << "bytes the line could not take";
  EXPECT_TRUE(got == sent) << got.size() << " of " << sent.size() << " bytes, or others";
  port.close();
}

// A controller on the far end of a pseudo-terminal sending `total` bytes at
// `bytesPerSecond` in batches of what is due, at most every 2 ms. A dropping sender
// writes without waiting and loses what the line does not take at once, as a serial
// line does when nobody reads it.
struct PacedController {
  Bytes sent;
  std::atomic<std::size_t> done{0};
  std::atomic<std::size_t> dropped{0};
  std::thread thread;

  PacedController(PtyPair& line, std::size_t total, double bytesPerSecond, bool dropping) {
    for (std::size_t i = 0; i < total; ++i) sent.push_back(static_cast<char>(i * 13 % 251));
    if (dropping) ::fcntl(line.master, F_SETFL, ::fcntl(line.master, F_GETFL) | O_NONBLOCK);
    thread = std::thread([this, &line, total, bytesPerSecond, dropping] {
      std::int64_t start = steadyMs();
      while (done < total) {
        auto due = static_cast<std::size_t>(static_cast<double>(steadyMs() - start) *
                                            bytesPerSecond / 1000.0);
        due = std::min(std::max(due, done + 1), total);
        Bytes batch = sent.substr(done, due - done);
        if (!dropping) {
          line.writeAll(batch);
        } else {
          ssize_t n = ::write(line.master, batch.data(), batch.size());
          dropped += batch.size() - (n > 0 ? static_cast<std::size_t>(n) : 0);
        }
        done = due;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
      }
    });
  }
  ~PacedController() {
    if (thread.joinable()) thread.join();
  }
};

// The voluntary context switches of the calling thread so far: how often it slept.
std::uint64_t ownSleeps() {
  std::FILE* status = std::fopen("/proc/thread-self/status", "r");
  if (!status) return 0;
  char row[256];
  std::uint64_t count = 0;
  while (std::fgets(row, sizeof row, status))
    if (std::sscanf(row, "voluntary_ctxt_switches: %lu", &count) == 1) break;
  std::fclose(status);
  return count;
}

// While a picture streams in, the receive loop's wait reads the line itself when the
// line should be whole, so that one wake of one thread serves a line, or several that come
// fast: the reader thread stays asleep, a key typed meanwhile is still seen within a line
// or two of those read with it, and once the line goes quiet neither thread wakes until
// something comes.
TEST(OwnReads, WhileBytesStreamTheWaitReadsTheLineAndTheReaderSleeps) {
  constexpr std::size_t LineBytes = 647;
  struct Case {
    double bytesPerSecond;
    std::size_t lines;
    // Lines of 32 ms and of 6.5 ms come faster than GatherMs: they are read two or more
    // at a time, at a line's end (two lines of 32 ms a read, where reading every GatherMs
    // would take one and a half), and never later than the plan's bound on what the line
    // may hold (three lines of 6.5 ms).
    double mostReadsALine;
  };
  for (const Case& c : {Case{20000, 40, 0.6}, Case{100000, 150, 0.45}}) {
    SCOPED_TRACE(c.bytesPerSecond);
    MachineWithLine m;
    PacedController controller(m.line, c.lines * LineBytes, c.bytesPerSecond, false);
    Bytes got;
    // The first lines let the port learn the rate; the last one may see the stream end.
    constexpr std::size_t FirstCounted = 5;
    std::uint64_t readerBefore = 0, ownBefore = 0;
    std::size_t firstLine = 0, keySentAt = 0, keySeenAt = 0;
    std::int64_t end = steadyMs() + 20000;
    while (got.size() < controller.sent.size() && steadyMs() < end) {
      std::size_t line = got.size() / LineBytes;
      // A pass may bring several lines (they are read together when they come fast).
      if (line >= FirstCounted && readerBefore == 0) {
        firstLine = line;
        readerBefore = m.port->readerWakeups() + 1;
        ownBefore = m.port->callerReads();
      }
      if (line >= c.lines / 2 && keySentAt == 0) {
        keySentAt = line;
        ASSERT_TRUE(m.terminal.writeAll("q"));
      }
      if (m.pass(got, LineBytes) == "q") keySeenAt = got.size() / LineBytes;
      if (got.size() / LineBytes >= c.lines - 1 && readerBefore > 0) break;
    }
    std::uint64_t readerWakes = m.port->readerWakeups() + 1 - readerBefore;
    std::uint64_t ownReads = m.port->callerReads() - ownBefore;
    std::size_t counted = got.size() / LineBytes - firstLine;
    EXPECT_LE(readerWakes, counted / 4) << "the reader thread still reads the stream";
    EXPECT_GE(ownReads, counted / 8) << "the wait did not read the line itself";
    EXPECT_LE(static_cast<double>(ownReads), static_cast<double>(counted) * c.mostReadsALine)
        << "lines that come fast are read one by one, or not at their ends";
    EXPECT_LE(m.port->largestPlannedBacklog(), PosixSerialPort::GuardRoomBytes);
    EXPECT_GT(keySeenAt, 0u) << "the key typed during the stream was not seen";
    // Seen within a line or two of the pass, after the lines read together with it.
    const auto gathered = static_cast<std::size_t>(PosixSerialPort::GatherMs * c.bytesPerSecond /
                                                   1000 / static_cast<double>(LineBytes));
    EXPECT_LE(keySeenAt, keySentAt + 3 + gathered);
    while (got.size() < controller.sent.size() && steadyMs() < end) m.pass(got, LineBytes);
    EXPECT_TRUE(got == controller.sent) << got.size() << " of " << controller.sent.size();

    // The line goes quiet: once the port has seen that, a wait sleeps through.
    m.port->setWakeHint(LineBytes, "\x1b@", 20, LineBytes);
    m.machine->waitForInputAtMost(300);
    std::uint64_t reader = m.port->readerWakeups(), sleeps = ownSleeps();
    m.machine->waitForInputAtMost(600);
    EXPECT_EQ(m.port->readerWakeups(), reader);
    EXPECT_LE(ownSleeps() - sleeps, 3u) << "the wait woke on a quiet line";
    // And a byte that comes then wakes it.
    ASSERT_TRUE(m.line.writeAll("HELLO"));
    m.port->setWakeHint(1, "\x1b@", 0);
    std::int64_t before = steadyMs();
    m.machine->waitForInput(m.machine->clock().nowMs() + 3000);
    EXPECT_LT(steadyMs() - before, 1000);
    EXPECT_EQ(m.port->takeAll(), "HELLO");
  }
}

// Lines read together are drawn in one frame: the keys served between them (a pass of the
// receive loop each) leave the frame to the wait after the last, which shows them all.
TEST(OwnReads, TheLinesOfOneReadGoOutInOneFrame) {
  constexpr std::size_t LineBytes = 647;
  constexpr std::size_t Lines = 40;
  MachineWithLine m;
  PacedController controller(m.line, Lines * LineBytes, 20000, false);
  Bytes got;
  std::size_t drawn = 0, firstCounted = 0;
  std::uint64_t framesBefore = 0, readsBefore = 0;
  std::int64_t end = steadyMs() + 20000;
  while (got.size() < controller.sent.size() && steadyMs() < end) {
    m.pass(got, LineBytes);
    // Each whole line changes the screen, between two polls of the keys.
    for (; drawn < got.size() / LineBytes; ++drawn) {
      m.machine->display().locate(1, 1);
      m.machine->display().write("LINE " + std::to_string(drawn), false);
      m.machine->keyboard().poll();
      if (drawn == 5) {
        firstCounted = drawn;
        framesBefore = m.machine->framesWritten();
        readsBefore = m.port->callerReads();
      }
    }
  }
  ASSERT_TRUE(got == controller.sent) << got.size() << " of " << controller.sent.size();
  std::uint64_t frames = m.machine->framesWritten() - framesBefore;
  std::uint64_t reads = m.port->callerReads() - readsBefore;
  std::size_t counted = drawn - firstCounted;
  // Two lines of 32 ms come in most reads (the wait reads them together).
  EXPECT_LE(reads, counted * 3 / 4) << "the lines were not read together";
  EXPECT_LE(frames, reads + 2) << "a frame for each of " << counted << " lines, in " << reads
                               << " reads";
}

// The reader thread guards the line while the loop is kept from its wait (the printer,
// the disk, a dialog, a pause): it reads before the kernel's buffer could fill, so a
// sender that drops what the line does not take loses nothing, and the loop finds every
// byte when it comes back.
TEST(OwnReads, WhileTheLoopIsBusyTheReaderReadsForIt) {
  constexpr std::size_t LineBytes = 647;
  struct Case {
    const char* busy;
    std::function<void(TerminalMachine&)> work;
  };
  const Case cases[] = {
      {"working", [](TerminalMachine&) { std::this_thread::sleep_for(std::chrono::seconds(1)); }},
      {"pausing", [](TerminalMachine& machine) { machine.clock().pauseMs(1000); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.busy);
    MachineWithLine m;
    // 50 kB/s for 2.6 s: 50 kB come while the loop is busy, more than twice what a
    // pseudo-terminal holds.
    PacedController controller(m.line, 200 * LineBytes, 50000, true);
    Bytes got;
    std::int64_t end = steadyMs() + 20000;
    while (got.size() < 20 * LineBytes && steadyMs() < end) m.pass(got, LineBytes);
    std::uint64_t guardBefore = m.port->guardReads();
    c.work(*m.machine);
    EXPECT_GT(m.port->guardReads(), guardBefore);
    while (!(controller.done == controller.sent.size() &&
             got.size() + controller.dropped >= controller.sent.size()) &&
           steadyMs() < end)
      m.pass(got, LineBytes);
    EXPECT_EQ(controller.dropped, 0u) << "bytes the line could not take";
    EXPECT_TRUE(got == controller.sent) << got.size() << " of " << controller.sent.size();
    // What the guard's sleeps would let come at the rate measured stays within the part
    // of the kernel's buffer it may count on (how late the machine wakes it is not the
    // plan's to say).
    EXPECT_LE(m.port->largestPlannedBacklog(), PosixSerialPort::GuardRoomBytes);
  }
}

// Bytes the program takes fewer of than are waiting stay waiting, in order.
TEST(SerialPort, ATakeOfFewerBytesLeavesTheRestWaiting) {
  PtyPair line;
  PosixSerialPort port(mapWithCom1(line.path));
  port.open(Com1);
  const Bytes bytes = everyByteValue(2);
  ASSERT_TRUE(line.writeAll(bytes));
  std::int64_t end = steadyMs() + 5000;
  while (port.waiting() < bytes.size() && steadyMs() < end)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_EQ(port.take(100), bytes.substr(0, 100));
  EXPECT_TRUE(port.hasNews());
  EXPECT_EQ(port.take(1000), bytes.substr(100));
  port.close();
}

}  // namespace
}  // namespace vivo
