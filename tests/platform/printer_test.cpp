/*
 * Runs PosixPrinter against real files, shell commands and device paths, and checks the bytes that
 * arrive, the failure codes and how long calls block. A DeviceMap gives each port its target, and
 * a leading "|" makes that target a shell command. failureOf turns a thrown DeviceFailure into a
 * number that tests can compare, and secondsOf times a call. EndSignal plays the request to end
 * the program: a test passes it to setEndRequest before opening, then raises it directly or from a
 * second thread while the printer is blocked.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/lp.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "platform/posix/posix_printer.h"
#include "platform/temp_dir.h"

namespace vivo {
namespace {

using testing::TempDir;

std::string everyByteValue() {
  std::string bytes;
  for (int b = 0; b < 256; ++b) bytes.push_back(static_cast<char>(b));
  return bytes;
}

DeviceMap printers(const std::string& lpt1, const std::string& lpt2 = "/dev/lp1") {
  DeviceMap map;
  map.lpt1 = lpt1;
  map.lpt2 = lpt2;
  return map;
}

// Returns 0 when nothing is thrown. Exceptions other than DeviceFailure pass through to the
// caller.
int failureOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const DeviceFailure& e) {
    return e.code;
  }
  return 0;
}

TEST(PrinterToFile, AppendsEveryByteUnchanged) {
  TempDir dir;
  dir.put("print.out", "before ");
  PosixPrinter printer(printers(dir.file("print.out")));
  printer.open("LPT1:");
  printer.send(everyByteValue());
  printer.close();
  // The second open uses lower case and no colon, yet must reach the same port and append rather
  // than truncate.
  printer.open("lpt1");
  printer.send("\r\n");
  printer.close();
  EXPECT_EQ(dir.contents("print.out"), "before " + everyByteValue() + "\r\n");
}

TEST(PrinterToFile, SecondPortHasItsOwnTarget) {
  TempDir dir;
  PosixPrinter printer(printers(dir.file("one"), dir.file("two")));
  printer.open("LPT2:");
  printer.send("second");
  printer.close();
  EXPECT_EQ(dir.contents("two"), "second");
  EXPECT_FALSE(std::filesystem::exists(dir.file("one")));
}

TEST(PrinterToCommand, GetsTheBytesOnItsStandardInput) {
  TempDir dir;
  PosixPrinter printer(printers("|cat > '" + dir.file("spooled") + "'"));
  printer.open("LPT1:");
  std::string big;
  // 400 × 256 = 102400 bytes, more than the 65536 a Linux pipe holds by default, so the send has
  // to go on as the reader drains it.
  for (int i = 0; i < 400; ++i) big += everyByteValue();
  printer.send(big);
  printer.close();
  EXPECT_EQ(dir.contents("spooled"), big);
}

TEST(PrinterToCommand, ACommandThatFailsIsADeviceFault) {
  // The command reads all its input, so the send succeeds and only exit status 3, seen at close,
  // can give the fault.
  PosixPrinter printer(printers("|cat > /dev/null; exit 3"));
  printer.open("LPT1:");
  printer.send("x");
  EXPECT_EQ(failureOf([&] { printer.close(); }), failure::DeviceFault);
  EXPECT_FALSE(printer.isOpen());
}

TEST(PrinterToCommand, ACommandThatStopsReadingIsADeviceFault) {
  PosixPrinter printer(printers("|exit 0"));
  printer.open("LPT1:");
  std::string big(1 << 20, 'x');
  int code = 0;
  // One send is larger than a default pipe, so it cannot finish without a reader. The loop stops
  // at the first failure code.
  for (int i = 0; i < 20 && code == 0; ++i) code = failureOf([&] { printer.send(big); });
  EXPECT_EQ(code, failure::DeviceFault);
  printer.close();
}

// A request to end the program, as a signal handler makes it: a flag and a byte in a pipe.
class EndSignal {
 public:
  EndSignal() { EXPECT_EQ(::pipe2(fds_, O_NONBLOCK | O_CLOEXEC), 0); }
  ~EndSignal() {
    // The thread writes to the pipe, so it must finish before the descriptors close; destroying a
    // joinable std::thread would also end the process.
    if (poker_.joinable()) poker_.join();
    ::close(fds_[0]);
    ::close(fds_[1]);
  }
  // The returned check points at this object, so it may be called only while the object lives.
  EndRequest request() {
    return {fds_[0], [this] { return raised_.load(); }};
  }
  void raise() {
    // The flag is set before the byte is written, so whoever the pipe wakes already finds it true.
    raised_ = true;
    char c = 1;
    EXPECT_EQ(::write(fds_[1], &c, 1), 1);
  }
  // Call at most once per object: assigning over a joinable std::thread terminates the process.
  void raiseAfter(std::chrono::milliseconds delay) {
    poker_ = std::thread([this, delay] {
      std::this_thread::sleep_for(delay);
      raise();
    });
  }

 private:
  int fds_[2] = {-1, -1};
  std::atomic<bool> raised_{false};
  std::thread poker_;
};

double secondsOf(const std::function<void()>& f) {
  auto start = std::chrono::steady_clock::now();
  f();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Signal 0 only tests for existence; a child that has ended but is not yet reaped still counts as
// existing.
bool processExists(pid_t pid) {
  return ::kill(pid, 0) == 0;
}

// The command writes its process number first, so the test can see it stopped.
std::string slowCommand(TempDir& dir, const std::string& body) {
  return "|echo $$ > '" + dir.file("pid") + "'; " + body;
}

TEST(PrinterToCommand, EndOfProgramDoesNotWaitForASlowCommand) {
  struct Case {
    const char* body;
    bool raisedBeforeClose;
  };
  for (Case c :
       {Case{"sleep 30", true}, Case{"sleep 30", false}, Case{"trap '' TERM; sleep 3", true}}) {
    SCOPED_TRACE(c.body);
    TempDir dir;
    PosixPrinter printer(printers(slowCommand(dir, c.body)));
    EndSignal end;
    printer.setEndRequest(end.request());
    printer.open("LPT1:");
    printer.send("line");
    while (dir.contents("pid").empty()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    pid_t pid = std::stoi(dir.contents("pid"));
    if (c.raisedBeforeClose)
      end.raise();
    else
      end.raiseAfter(std::chrono::milliseconds(200));
    double took = secondsOf([&] { EXPECT_EQ(failureOf([&] { printer.close(); }), 25); });
    EXPECT_LT(took, 1.0);
    // The lower bound shows that the command got its grace time. When the request comes 200 ms
    // late, that delay is part of the measured time too.
    EXPECT_GE(took, PosixPrinter::EndGraceMs / 1000.0);
    EXPECT_FALSE(printer.isOpen());
    std::string notice = printer.takeNotice();
    EXPECT_NE(notice.find(c.body), std::string::npos) << notice;
    EXPECT_NE(notice.find("SIGTERM"), std::string::npos) << notice;
    // The shell ignoring SIGTERM keeps running: it is left, and said so.
    bool ignoresTerm = std::string(c.body).find("trap") != std::string::npos;
    EXPECT_EQ(notice.find("left running") != std::string::npos, ignoresTerm) << notice;
    if (!ignoresTerm) {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      // Fails only for a child still running: waitpid gives 0 for that, the pid for one that has
      // just ended, and -1 for one already reaped.
      EXPECT_FALSE(processExists(pid) && ::waitpid(pid, nullptr, WNOHANG) == 0);
    }
  }
}

TEST(PrinterToCommand, ACommandThatEndsInTheGraceTimeIsWaitedFor) {
  TempDir dir;
  // cat ends only once close shuts the pipe, and the sleep then keeps the shell alive for 0.1 s
  // more, so close must really wait although the end was requested earlier.
  PosixPrinter printer(printers("|cat > '" + dir.file("spooled") + "'; sleep 0.1"));
  EndSignal end;
  printer.setEndRequest(end.request());
  printer.open("LPT1:");
  printer.send("whole");
  end.raise();
  EXPECT_EQ(failureOf([&] { printer.close(); }), 0);
  EXPECT_EQ(printer.takeNotice(), "");
  EXPECT_EQ(dir.contents("spooled"), "whole");
}

TEST(PrinterToCommand, AStalledSendGivesWayToTheEndOfTheProgram) {
  TempDir dir;
  PosixPrinter printer(printers("|sleep 30"));
  EndSignal end;
  printer.setEndRequest(end.request());
  printer.open("LPT1:");
  end.raiseAfter(std::chrono::milliseconds(200));
  // More than a pipe holds: the send waits until the end request arrives.
  double took =
      secondsOf([&] { EXPECT_THROW(printer.send(std::string(4 << 20, 'x')), TerminationRequest); });
  EXPECT_LT(took, 1.0);
  // The interrupted send leaves the printer open, so the caller still has to close it. Only the
  // duration of that close is checked, not its code.
  EXPECT_TRUE(printer.isOpen());
  EXPECT_LT(secondsOf([&] { failureOf([&] { printer.close(); }); }), 1.0);
}

TEST(PrinterToDevice, CharacterDeviceWithoutStatusIsTakenAsReady) {
  PosixPrinter printer(printers("/dev/null"));
  printer.open("LPT1:");
  printer.send(everyByteValue());
  printer.close();
}

struct OpenCase {
  const char* what;
  std::string target;
  std::string name;
  int code;
};

class PrinterOpenFailures : public ::testing::TestWithParam<OpenCase> {};

TEST_P(PrinterOpenFailures, GiveTheCodeTheUserSees) {
  const OpenCase& c = GetParam();
  PosixPrinter printer(printers(c.target));
  EXPECT_EQ(failureOf([&] { printer.open(c.name); }), c.code) << c.what;
  EXPECT_FALSE(printer.isOpen());
}

// The expected code depends on the kind of target: a missing printer device is a timeout, a
// missing folder a path error. The last two cases use a target that opens, so the name alone
// causes the failure.
INSTANTIATE_TEST_SUITE_P(
    Cases, PrinterOpenFailures,
    ::testing::Values(OpenCase{"a printer device that is not there", "/dev/usb/lp7",
                               "LPT1:", failure::DeviceTimeout},
                      OpenCase{"a folder", "/tmp", "LPT1:", failure::PathFileAccessError},
                      OpenCase{"a file in a missing folder", "/nonexistent/dir/out",
                               "LPT1:", failure::PathNotFound},
                      OpenCase{"a port the map lacks", "/dev/null",
                               "LPT3:", failure::DeviceUnavailable},
                      OpenCase{"no printer name", "/dev/null", "PRN", failure::BadFileName}));

TEST(PrinterOpen, TwiceIsFailure55AndSendingClosedIs52) {
  PosixPrinter printer(printers("/dev/null"));
  EXPECT_EQ(failureOf([&] { printer.send("x"); }), failure::BadFileNumber);
  printer.open("LPT1:");
  EXPECT_EQ(failureOf([&] { printer.open("LPT1:"); }), failure::FileAlreadyOpen);
  printer.close();
  // A second close must do nothing; an exception here would fail the test.
  printer.close();
}

// Two lines read inverted: a set LP_PBUSY means not busy and a set LP_PERRORP means no error. So
// "fault" is the row without LP_PERRORP, and a busy printer alone is no failure.
TEST(PrinterStatus, LinesGiveTheFailureCodes) {
  struct Case {
    const char* what;
    int status;
    int code;
  } cases[] = {
      {"ready", LP_PBUSY | LP_PSELECD | LP_PERRORP, 0},
      {"ready and busy", LP_PSELECD | LP_PERRORP, 0},
      {"off line", LP_PBUSY | LP_PERRORP, failure::DeviceTimeout},
      {"out of paper", LP_PSELECD | LP_PERRORP | LP_POUTPA, failure::OutOfPaper},
      {"fault", LP_PBUSY | LP_PSELECD, failure::DeviceFault},
  };
  for (const Case& c : cases) EXPECT_EQ(printerStatusFailure(c.status), c.code) << c.what;
}

// A path under /dev counts as a device whether or not it exists, and a relative path is a file.
TEST(PrinterTargets, KindsAreTold) {
  EXPECT_EQ(printerTargetKind("|lp -d fax -o raw"), PrinterTargetKind::Command);
  EXPECT_EQ(printerTargetKind("/dev/null"), PrinterTargetKind::Device);
  EXPECT_EQ(printerTargetKind("/dev/usb/lp9"), PrinterTargetKind::Device);
  EXPECT_EQ(printerTargetKind("/tmp/printout.prn"), PrinterTargetKind::File);
  EXPECT_EQ(printerTargetKind("printout.prn"), PrinterTargetKind::File);
}

}  // namespace
}  // namespace vivo

namespace vivo {
namespace {

// Offering bytes never waits: a command that is slow to read takes what its pipe holds at
// once, and the rest sent after it arrives whole and once.
TEST(PrinterToCommand, AnOfferTakesWhatThePipeHoldsWithoutWaiting) {
  TempDir dir;
  // Nothing reads for the first 0.5 s, so an offer that waited for the reader would exceed the 0.3
  // s limit below.
  PosixPrinter printer(printers("|sleep 0.5; cat > '" + dir.file("spooled") + "'"));
  printer.open("LPT1:");
  std::string bytes;
  for (int i = 0; i < (1 << 20); ++i) bytes.push_back(static_cast<char>(i * 13 % 256));
  std::size_t taken = 0;
  double took = secondsOf([&] { taken = printer.offer(bytes); });
  EXPECT_LT(took, 0.3);
  EXPECT_GT(taken, 0u);
  EXPECT_LT(taken, bytes.size());
  // offer returns how many leading bytes it took, so sending from that index neither repeats nor
  // skips any.
  printer.send(std::string_view(bytes).substr(taken));
  printer.close();
  // Comparing inside EXPECT_TRUE keeps a megabyte of binary data out of the failure message.
  EXPECT_TRUE(dir.contents("spooled") == bytes);
}

}  // namespace
}  // namespace vivo
