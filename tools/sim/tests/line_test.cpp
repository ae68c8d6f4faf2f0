// The simulator on real lines: a pseudo-terminal that the test opens as the program
// would, and a serial device (here the far side of a pseudo-terminal pair the test makes).
// These are the only simulator tests that take real time, a second or two each.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

#include "sim/demo.h"
#include "sim/simulator.h"
#include "sim_test_support.h"

namespace vivo::sim {
namespace {

using namespace testing;
using namespace std::chrono_literals;

const Bytes Marker = "\r\n\x1b*\x04\x80\x02";
const Bytes Reset = "\x1b@";

// The program's side of the line: opened raw, as the program opens its COM port.
class ProgramSide {
 public:
  explicit ProgramSide(const std::string& path) {
    fd_ = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd_ < 0) return;
    termios t{};
    ::tcgetattr(fd_, &t);
    ::cfmakeraw(&t);
    ::tcsetattr(fd_, TCSANOW, &t);
  }
  ~ProgramSide() { close(); }
  bool isOpen() const { return fd_ >= 0; }
  void close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }
  void send(std::string_view bytes) {
    ASSERT_EQ(::write(fd_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }
  // Reads until `until` has arrived or the time is up; returns everything read.
  Bytes readUntil(std::string_view until, std::chrono::milliseconds limit) {
    auto end = std::chrono::steady_clock::now() + limit;
    Bytes got;
    while (got.find(until) == Bytes::npos) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          end - std::chrono::steady_clock::now());
      if (left.count() <= 0) break;
      pollfd p{fd_, POLLIN, 0};
      if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
      char buffer[4096];
      ssize_t n = ::read(fd_, buffer, sizeof buffer);
      if (n > 0) got.append(buffer, static_cast<std::size_t>(n));
    }
    return got;
  }

 private:
  int fd_ = -1;
};

std::string fileContent(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

class Lines : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = ::testing::TempDir() + "/vivograph_sim_line_XXXXXX";
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    dir = pattern;
    options.controller.bytesPerSecond = 20000;
    options.controller.gapSeconds = 0.1;
    options.controller.pictureLimit = 1;
    options.pictures = {"test"};
    options.builtinLines = 3;
    options.logPath = dir + "/commands.log";
    options.recordPath = dir + "/sent.bin";
  }
  void TearDown() override { std::system(("rm -rf '" + dir + "'").c_str()); }
  std::string dir;
  SimulatorOptions options;
};

TEST_F(Lines, APseudoTerminalCarriesTheWakeUpTheSetUpAndAPicture) {
  options.linkPath = dir + "/com1";
  Bytes received;
  {
    std::unique_ptr<BackgroundSimulator> simulator = BackgroundSimulator::start(options);
    char target[256] = {};
    ASSERT_GT(::readlink(options.linkPath.c_str(), target, sizeof target - 1), 0);
    EXPECT_EQ(std::string(target), simulator->devicePath());

    // The wake-up opens the port, sends its stars and closes it again.
    {
      ProgramSide program(options.linkPath);
      ASSERT_TRUE(program.isOpen());
      program.send("*");
      received += program.readUntil("cmd:", 2000ms);
      program.send("**");
      received += program.readUntil("**", 2000ms);
    }
    // The receive set-up opens it afresh.
    ProgramSide program(options.linkPath);
    program.send(setUpSequence(2, 2, 2, 4) + line("FAX") + line("TRANS"));
    received += program.readUntil(Reset, 5000ms);
    program.close();
    simulator->stop();
    EXPECT_EQ(simulator->failure(), "");
    EXPECT_EQ(simulator->simulator().stats().picturesEnded, 1);
  }
  EXPECT_NE(received.find("cmd:"), Bytes::npos);
  Framing framing = frameLikeTheProgram(received, Marker, 640, Reset);
  ASSERT_EQ(framing.pictures.size(), 1u);
  EXPECT_TRUE(framing.pictures[0].ended);
  Bitmap chart = testChart(640, 24);
  ASSERT_EQ(framing.pictures[0].lines.size(), 3u);
  for (int i = 0; i < 3; ++i)
    EXPECT_EQ(framing.pictures[0].lines[static_cast<std::size_t>(i)], Marker + chart.lineBytes(i));

  // The record holds every byte the program read; the log every command, in order.
  EXPECT_EQ(fileContent(options.recordPath), received);
  std::istringstream log(fileContent(options.logPath));
  std::vector<std::string> commands;
  for (std::string entry; std::getline(log, entry);) {
    std::size_t tab = entry.find('\t', entry.find('\t') + 1);
    commands.push_back(entry.substr(tab + 1));
  }
  std::vector<std::string> expected = {
      "*",           "**",        "^C^C^C",   "FAX",      "FULLDUP ON", "ECHO OFF",
      "WIDESHFT ON", "PRTYPE 2",  "FSPEED 2", "ASPECT 2", "GRAPHICS 4", "PRCON OFF",
      "PRFAX OFF",   "PROUT OFF", "VHF OFF",  "FAX",      "TRANS"};
  EXPECT_EQ(commands, expected);
  // The link goes with the simulator.
  struct stat st {};
  EXPECT_NE(::lstat(options.linkPath.c_str(), &st), 0);
}

TEST_F(Lines, WhileNobodyListensTheSimulatorSleeps) {
  options.controller.pictureLimit = 0;
  options.builtinLines = 100;
  options.controller.bytesPerSecond = 3000;
  std::unique_ptr<BackgroundSimulator> simulator = BackgroundSimulator::start(options);
  {
    ProgramSide program(simulator->devicePath());
    program.send("*");
    program.readUntil("cmd:", 2000ms);
    program.send(setUpSequence(2, 2, 2, 4) + line("FAX") + line("LOCK") + line("TRANS"));
    // The picture is coming in; then the program closes its port in the middle of it.
    EXPECT_NE(program.readUntil(Marker, 2000ms).find(Marker), Bytes::npos);
  }
  std::this_thread::sleep_for(100ms);
  std::int64_t before = simulator->simulator().wakeups();
  std::this_thread::sleep_for(500ms);
  // Sending on, it would wake every few milliseconds; nobody listening, it waits.
  EXPECT_LE(simulator->simulator().wakeups() - before, 1);

  // Opened again, the line carries the picture on from where the station is now.
  ProgramSide again(simulator->devicePath());
  Bytes more = again.readUntil(Marker, 2000ms);
  EXPECT_NE(more.find(Marker), Bytes::npos);
  EXPECT_EQ(more.find("cmd:"), Bytes::npos);
}

TEST_F(Lines, ASerialDeviceServesTheProgramAtTheFarEnd) {
  // A pair made here stands for the null-modem cable: the simulator opens one end as its
  // serial device, the test is the program at the other.
  int far = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  ASSERT_GE(far, 0);
  ASSERT_EQ(::grantpt(far), 0);
  ASSERT_EQ(::unlockpt(far), 0);
  options.device = ::ptsname(far);
  options.baud = 1200;
  std::unique_ptr<BackgroundSimulator> simulator = BackgroundSimulator::start(options);
  EXPECT_EQ(simulator->devicePath(), options.device);
  ASSERT_EQ(::write(far, "*", 1), 1);
  Bytes got;
  auto end = std::chrono::steady_clock::now() + 3s;
  while (got.find("cmd:") == Bytes::npos && std::chrono::steady_clock::now() < end) {
    pollfd p{far, POLLIN, 0};
    if (::poll(&p, 1, 100) <= 0) continue;
    char buffer[256];
    ssize_t n = ::read(far, buffer, sizeof buffer);
    if (n > 0) got.append(buffer, static_cast<std::size_t>(n));
  }
  EXPECT_EQ(got, Bytes(Controller::SignOn) + "cmd:");
  simulator->stop();
  ::close(far);
}

TEST_F(Lines, ALinkIsNeverMadeOverAFileThatIsNotALink) {
  std::string path = dir + "/precious";
  {
    std::ofstream out(path);
    out << "keep me";
  }
  EXPECT_THROW(SerialLine::openPseudoTerminal(path), std::runtime_error);
  EXPECT_EQ(fileContent(path), "keep me");
  // An old link of that name is replaced.
  std::string link = dir + "/com1";
  ASSERT_EQ(::symlink("/dev/null", link.c_str()), 0);
  std::unique_ptr<SerialLine> line = SerialLine::openPseudoTerminal(link);
  char target[256] = {};
  ASSERT_GT(::readlink(link.c_str(), target, sizeof target - 1), 0);
  EXPECT_EQ(std::string(target), line->path());
}

TEST_F(Lines, TheDemoWritesItsSettingsOnceAndNamesItsPrinterFile) {
  DemoSetup demo = prepareDemo(dir);
  EXPECT_TRUE(demo.settingsWritten);
  EXPECT_EQ(demo.printerFile, dir + "/" + DemoPrinterFile);
  EXPECT_EQ(demo.options.controller.bytesPerSecond, DemoBytesPerSecond);
  EXPECT_EQ(demo.options.controller.gapSeconds, DemoGapSeconds);
  std::unique_ptr<BackgroundSimulator> simulator = BackgroundSimulator::start(demo.options);
  ProgramSide program(simulator->devicePath());
  program.send("*");
  EXPECT_NE(program.readUntil("cmd:", 2000ms).find("cmd:"), Bytes::npos);
  program.close();
  simulator->stop();
  EXPECT_NE(fileContent(dir + "/" + DemoCommandLogFile).find("\t*\n"), std::string::npos);
  DemoSetup again = prepareDemo(dir);
  EXPECT_FALSE(again.settingsWritten);
}

}  // namespace
}  // namespace vivo::sim
