#include "platform/posix/simulator_process.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <set>
#include <stdexcept>

#include "platform/temp_dir.h"

namespace vivo {
namespace {

// A stand-in for vivograph-sim: a shell script with the given body.
std::string script(const testing::TempDir& dir, const std::string& body) {
  dir.put("sim", "#!/bin/sh\n" + body + "\n");
  ::chmod(dir.file("sim").c_str(), 0755);
  return dir.file("sim");
}

// The children of this process, ended (not yet reaped) or running, from every thread's
// list in /proc. Other tests in the same process may leave children of their own (a
// printer command the end of the program does not wait for), so a test compares the
// children before and after rather than asking whether there are none.
std::set<pid_t> childrenNow() {
  std::set<pid_t> children;
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
    std::ifstream list(task.path() / "children");
    // Without the list the comparison would prove nothing.
    if (!list) ADD_FAILURE() << "cannot read " << (task.path() / "children");
    pid_t pid;
    while (list >> pid) children.insert(pid);
  }
  return children;
}

// True when `pid` has been reaped: it is no child of this process any more.
bool reaped(pid_t pid) {
  int status;
  return ::waitpid(pid, &status, WNOHANG) == -1 && errno == ECHILD;
}

std::string link(const std::string& path) {
  char target[256] = {};
  ssize_t n = ::readlink(path.c_str(), target, sizeof target - 1);
  return n > 0 ? std::string(target, static_cast<std::size_t>(n)) : "";
}

TEST(SimulatorProcess, RunsApartFromTheTerminalAndIsReapedWhenStopped) {
  testing::TempDir dir;
  // The child answers its arguments, then waits to be stopped.
  std::string program = script(dir, "echo /dev/pts/sim-$1; echo $2/PRINTER.PRN; exec sleep 60");
  SimulatorProcess child = SimulatorProcess::start(program, {"demo", "work"});
  ASSERT_TRUE(child.running());
  EXPECT_EQ(child.devicePath(), "/dev/pts/sim-demo");
  EXPECT_EQ(child.printerFile(), "work/PRINTER.PRN");
  pid_t pid = child.pid();
  // Its own process group, so a Ctrl+C in the terminal reaches the program only.
  EXPECT_EQ(::getpgid(pid), pid);
  EXPECT_NE(::getpgid(pid), ::getpgrp());
  std::string proc = "/proc/" + std::to_string(pid);
  EXPECT_EQ(link(proc + "/fd/0"), "/dev/null");
  for (const char* fd : {"/fd/1", "/fd/2"})
    EXPECT_EQ(link(proc + fd).rfind("pipe:", 0), 0u) << fd << " is " << link(proc + fd);
  child.stop();
  EXPECT_FALSE(child.running());
  EXPECT_NE(::kill(pid, 0), 0);
  EXPECT_TRUE(reaped(pid));
  child.stop();
}

TEST(SimulatorProcess, TheDestructorEndsAChildThatIgnoresTheRequest) {
  testing::TempDir dir;
  std::string program = script(dir, "trap '' TERM; echo dev; echo lpt; while :; do sleep 1; done");
  pid_t pid;
  {
    SimulatorProcess child = SimulatorProcess::start(program, {});
    pid = child.pid();
  }
  EXPECT_NE(::kill(pid, 0), 0);
  EXPECT_TRUE(reaped(pid));
}

TEST(SimulatorProcess, AFailureToStartSaysWhyAndLeavesNoChild) {
  testing::TempDir dir;
  struct Case {
    std::string body;  // empty: no program at all
    std::string reason;
  };
  const Case cases[] = {
      {"", "cannot run " + dir.file("sim") + ": No such file or directory"},
      {"echo 'vivograph-sim: cannot open a pseudo-terminal: out of ptys' >&2; exit 1",
       "cannot open a pseudo-terminal: out of ptys"},
      {"echo 'a line the program did not expect' >&2; exit 3", "a line the program did not expect"},
      {"echo /dev/pts/9; exit 0", "vivograph-sim ended without reporting its line (exit status 0)"},
      {"kill -KILL $$", "vivograph-sim ended without reporting its line (ended by signal 9)"},
      {"echo /dev/pts/9; exec sleep 30", "vivograph-sim did not report its line within 1 s"},
  };
  for (const Case& c : cases) {
    const std::set<pid_t> before = childrenNow();
    std::string program = c.body.empty() ? dir.file("sim") : script(dir, c.body);
    try {
      SimulatorProcess child = SimulatorProcess::start(program, {}, 1);
      ADD_FAILURE() << "started: " << c.body;
    } catch (const std::runtime_error& e) {
      EXPECT_EQ(std::string(e.what()), c.reason) << c.body;
    }
    EXPECT_EQ(childrenNow(), before) << c.body;
  }
}

}  // namespace
}  // namespace vivo
