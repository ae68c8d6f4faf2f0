// The radio through Hamlib, against a real rigctld with Hamlib's dummy radio (model 1) on
// 127.0.0.1, read back with rigctl as an operator would.

#include "platform/posix/hamlib_rig.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

namespace vivo::testing {
namespace {

// The shell's own lookup gives status 0 only for a command it can find, and the redirection keeps
// its output out of the test log.
bool haveProgram(const char* name) {
  std::string command = std::string("command -v ") + name + " >/dev/null 2>&1";
  return std::system(command.c_str()) == 0;
}

// A free TCP port on 127.0.0.1 (the kernel's choice, given back at once).
int freePort() {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  // The port stays 0 from the zeroed address, which asks bind for any free one; getsockname then
  // reads back which it was.
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  socklen_t length = sizeof address;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  ::close(fd);
  return ntohs(address.sin_port);
}

// This proves only that something listens on the port: it connects, sends nothing and closes.
bool accepts(int port) {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  ::close(fd);
  return ok;
}

// Declared ahead because Daemon::answers() calls it.
std::string readBack(int port);

// rigctld -m 1 on 127.0.0.1:port, stopped with the object.
class Daemon {
 public:
  explicit Daemon(int port) : port_(port) { start(); }
  ~Daemon() { stop(); }
  // Forks a child that becomes rigctld, while the parent polls up to 100 times with 50 ms between,
  // so about 5 s of sleep at worst. It gives up without an error, which is why the test checks
  // accepts() after each start.
  void start() {
    pid_ = ::fork();
    if (pid_ == 0) {
      // execlp returns only on failure; _exit then ends the child without running the test
      // program's exit handlers or flushing its copied buffers.
      std::string p = std::to_string(port_);
      ::execlp("rigctld", "rigctld", "-m", "1", "-T", "127.0.0.1", "-t", p.c_str(),
               static_cast<char*>(nullptr));
      ::_exit(127);
    }
    // rigctld takes connections a moment before it answers them (a loaded machine showed
    // an open that read nothing back): it is ready once rigctl gets the frequency.
    for (int i = 0; i < 100 && !answers(); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  void stop() {
    // Makes a second stop harmless, as when the destructor follows an explicit stop(). It also
    // keeps -1 away from kill, which would signal every process it may.
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    ::waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }

 private:
  // The frequency comes first in the reply, so a leading digit means success; an empty reply or an
  // error text starting with a letter keeps start() polling.
  bool answers() const {
    std::string said = readBack(port_);
    return !said.empty() && said[0] >= '0' && said[0] <= '9';
  }
  int port_;
  pid_t pid_ = -1;
};

// What `rigctl -m 2 -r 127.0.0.1:PORT f m` says: the dial frequency and the mode.
std::string readBack(int port) {
  std::string command = "rigctl -m 2 -r 127.0.0.1:" + std::to_string(port) + " f m 2>&1";
  std::string text;
  if (FILE* pipe = ::popen(command.c_str(), "r")) {
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, pipe)) text += buffer;
    ::pclose(pipe);
  }
  return text;
}

// One HamlibRig object lives through the daemon's stop and restart, so the last tune shows that it
// recovers without being built anew.
TEST(HamlibRig, TunesARealRigctldAndTriesAgainAfterItWasGone) {
  if (!haveProgram("rigctld") || !haveProgram("rigctl"))
    GTEST_SKIP() << "SKIPPED: rigctld and rigctl (Debian's libhamlib-utils) are not installed";
  int port = freePort();
  Daemon daemon(port);
  ASSERT_TRUE(accepts(port)) << "rigctld did not start on port " << port;
  std::optional<RigChoice> choice = readRigChoice("2:127.0.0.1:" + std::to_string(port));
  ASSERT_TRUE(choice);
  HamlibRig rig(*choice, 500);
  rig.tune(9108100);
  // Twelve characters are seven digits, a line feed, USB and a line feed; comparing the line feed
  // too rules out a longer number.
  EXPECT_EQ(readBack(port).substr(0, 12), "9108100\nUSB\n");
  rig.tune(12412500 - 1900);
  EXPECT_EQ(readBack(port).substr(0, 9), "12410600\n");

  daemon.stop();
  auto before = std::chrono::steady_clock::now();
  try {
    rig.tune(4233100);
    ADD_FAILURE() << "a stopped rigctld took the frequency";
  } catch (const DeviceFailure& e) {
    EXPECT_EQ(e.code, failure::DeviceTimeout) << e.what();
    EXPECT_EQ(e.reason, FailureReason::NoAnswer);
    EXPECT_EQ(e.device, "2:127.0.0.1:" + std::to_string(port));
  }
  // The failure must also come soon, not after a long hang.
  EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(5));

  // The daemon keeps its port number, so the rig finds it at the same address.
  daemon.start();
  ASSERT_TRUE(accepts(port)) << "rigctld did not start again on port " << port;
  rig.tune(4233100);
  EXPECT_EQ(readBack(port).substr(0, 8), "4233100\n");
}

// The number passes readRigChoice and the constructor, which stands outside the try block; the
// failure has to come from tune().
TEST(HamlibRig, AModelHamlibDoesNotKnowIsReported) {
  HamlibRig rig(*readRigChoice("999999"));
  try {
    rig.tune(9108100);
    ADD_FAILURE() << "no failure";
  } catch (const DeviceFailure& e) {
    EXPECT_EQ(e.code, failure::DeviceUnavailable);
    EXPECT_EQ(e.reason, FailureReason::NoSuchDevice);
  }
}

TEST(RigChoice, ModelAndDeviceOrHost) {
  struct Case {
    const char* text;
    bool ok;
    int model;
    const char* device;
  } cases[] = {
      {"2:127.0.0.1:4532", true, 2, "127.0.0.1:4532"},
      {"1", true, 1, ""},
      {"3073:/dev/ttyUSB1", true, 3073, "/dev/ttyUSB1"},
      {"", false, 0, ""},
      {"ic7300", false, 0, ""},
      {"2:", false, 0, ""},
      {"0", false, 0, ""},
      {"12345678", false, 0, ""},
  };
  for (const Case& c : cases) {
    std::optional<RigChoice> choice = readRigChoice(c.text);
    EXPECT_EQ(choice.has_value(), c.ok) << c.text;
    if (choice && c.ok) {
      EXPECT_EQ(choice->model, c.model);
      EXPECT_EQ(choice->device, c.device);
    }
  }
}

}  // namespace
}  // namespace vivo::testing
