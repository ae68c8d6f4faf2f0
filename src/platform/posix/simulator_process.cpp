/*
 * Runs a child program behind three pipes and keeps hold of its process until it has been ended.
 * start() forks, learns through one pipe whether exec worked, then polls the other two for the
 * two-line report and for error text. Every failure after the fork ends the child before the
 * exception leaves start(). The ending goes through endChild(), which asks with SIGTERM, waits on
 * a pidfd and then kills. pid_ is the mark of ownership: it is above zero only while there is a
 * child to end.
 */
#include "platform/posix/simulator_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <stdexcept>
#include <utility>

namespace vivo {

namespace {

constexpr const char* ChildPrefix = "vivograph-sim: ";
constexpr int StopSeconds = 5;
constexpr std::size_t MostErrorBytes = 4096;

// Owns both ends of a pipe; -1 marks an end already closed, so closing twice is harmless.
// Close-on-exec keeps the original descriptors out of the new program, and start() relies on it to
// notice a successful exec.
struct Pipe {
  int read = -1;
  int write = -1;
  Pipe() {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0)
      throw std::runtime_error(std::string("cannot make a pipe: ") + std::strerror(errno));
    read = fds[0];
    write = fds[1];
  }
  ~Pipe() {
    closeRead();
    closeWrite();
  }
  Pipe(const Pipe&) = delete;
  Pipe& operator=(const Pipe&) = delete;
  void closeRead() {
    if (read >= 0) ::close(read);
    read = -1;
  }
  void closeWrite() {
    if (write >= 0) ::close(write);
    write = -1;
  }
};

// In the child: makes `fd` the descriptor `target`, kept open across exec.
void moveTo(int fd, int target) {
  // dup2() onto the same number would change nothing and leave close-on-exec set, so the
  // descriptor would vanish at exec; the flag is cleared instead. A real dup2() copy starts
  // without the flag.
  if (fd == target)
    ::fcntl(fd, F_SETFD, 0);
  else
    ::dup2(fd, target);
}

// In the child, between fork and exec: only async-signal-safe calls.
[[noreturn]] void execChild(const char* program, char* const* argv, pid_t parent, const Pipe& out,
                            const Pipe& err, const Pipe& exec) {
  ::setpgid(0, 0);
  ::prctl(PR_SET_PDEATHSIG, SIGTERM);
  // The parent may have ended before the death signal was armed.
  if (::getppid() != parent) ::_exit(127);
  int null = ::open("/dev/null", O_RDONLY);
  if (null >= 0) moveTo(null, STDIN_FILENO);
  moveTo(out.write, STDOUT_FILENO);
  moveTo(err.write, STDERR_FILENO);
  // Exec resets caught signals but keeps ignored ones, so each is put back by hand. This comes
  // before the mask is emptied, so that a pending signal cannot run a handler inherited from the
  // parent.
  for (int sig = 1; sig < NSIG; ++sig)
    if (sig != SIGKILL && sig != SIGSTOP) ::signal(sig, SIG_DFL);
  // Once the parent closes the pipes, a late note must not kill the child.
  ::signal(SIGPIPE, SIG_IGN);
  sigset_t none;
  sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);
  ::execv(program, argv);
  int error = errno;
  // Reached only when execv() failed; the parent reads this errno from the pipe.
  ssize_t written = ::write(exec.write, &error, sizeof error);
  (void)written;
  ::_exit(127);
}

// Waits up to `seconds` for the child to end; false when it has not.
bool waitForEnd(pid_t pid, int seconds, int& status) {
  int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
  // A pidfd turns readable when the process ends, which gives the wait a time limit that waitpid()
  // lacks. On a time-out the child is not reaped and `status` is untouched.
  if (pidfd >= 0) {
    pollfd fd{pidfd, POLLIN, 0};
    int ready;
    do ready = ::poll(&fd, 1, seconds * 1000);
    while (ready < 0 && errno == EINTR);
    ::close(pidfd);
    if (ready == 0) return false;
  }
  // Without a pidfd (an old kernel) the wait blocks until the child ends.
  while (::waitpid(pid, &status, 0) < 0)
    if (errno != EINTR) return true;
  return true;
}

void endChild(pid_t pid, int& status) {
  ::kill(pid, SIGTERM);
  if (!waitForEnd(pid, StopSeconds, status)) {
    ::kill(pid, SIGKILL);
    waitForEnd(pid, StopSeconds, status);
  }
}

std::string describeEnd(int status) {
  if (WIFEXITED(status)) return "exit status " + std::to_string(WEXITSTATUS(status));
  if (WIFSIGNALED(status)) return "ended by signal " + std::to_string(WTERMSIG(status));
  return "ended";
}

// The child's first line of standard error, without its program prefix.
std::string firstErrorLine(const std::string& text) {
  // Skips empty lines: "\nvivograph-sim: no port\n" gives "no port". The prefix is removed only at
  // the very start of a line.
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    start = end + 1;
    if (line.empty()) continue;
    if (line.rfind(ChildPrefix, 0) == 0) line.erase(0, std::strlen(ChildPrefix));
    return line;
  }
  return {};
}

// Appends what `fd` holds to `text` (at most `limit` bytes kept); false at the end of the
// stream.
bool readSome(int fd, std::string& text, std::size_t limit) {
  char buffer[512];
  ssize_t n;
  do n = ::read(fd, buffer, sizeof buffer);
  while (n < 0 && errno == EINTR);
  if (n <= 0) return false;
  // Bytes past the limit are read but dropped, so a talkative child does not block on a full pipe.
  // With 4000 bytes kept, a limit of 4096 and 512 read, 96 are appended.
  std::size_t room = limit > text.size() ? limit - text.size() : 0;
  text.append(buffer, std::min(room, static_cast<std::size_t>(n)));
  return true;
}

// Counts newlines, so a path that has arrived only in part does not pass for a finished line.
std::size_t countLines(const std::string& text) {
  std::size_t lines = 0;
  for (char c : text) lines += c == '\n';
  return lines;
}

// Reads the child's report: true once its two lines are there, false when its standard
// output ended first; throws on the time limit.
bool readReport(Pipe& out, Pipe& err, int startSeconds, std::string& report, std::string& errors) {
  using Clock = std::chrono::steady_clock;
  Clock::time_point deadline = Clock::now() + std::chrono::seconds(startSeconds);
  while (countLines(report) < 2) {
    // Worked out afresh on each turn, so that signals and error output cannot stretch the
    // deadline.
    auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0)
      throw std::runtime_error("vivograph-sim did not report its line within " +
                               std::to_string(startSeconds) + " s");
    pollfd fds[2] = {{out.read, POLLIN, 0}, {err.read, POLLIN, 0}};
    int ready = ::poll(fds, err.read >= 0 ? 2 : 1, static_cast<int>(left));
    if (ready < 0 && errno != EINTR)
      throw std::runtime_error(std::string("cannot wait for vivograph-sim: ") +
                               std::strerror(errno));
    if (ready <= 0) continue;
    // Standard error comes first, so its text is kept even when standard output has ended. Once it
    // is closed poll() gets one entry, and this revents stays at its initial zero.
    if (fds[1].revents && !readSome(err.read, errors, MostErrorBytes)) err.closeRead();
    if (fds[0].revents && !readSome(out.read, report, MostErrorBytes)) return false;
  }
  return true;
}

}  // namespace

SimulatorProcess::~SimulatorProcess() {
  stop();
}

// Taking the pid out of `other` keeps its destructor from ending the child that now belongs here.
SimulatorProcess::SimulatorProcess(SimulatorProcess&& other) noexcept
    : pid_(std::exchange(other.pid_, -1)),
      devicePath_(std::move(other.devicePath_)),
      printerFile_(std::move(other.printerFile_)) {}

SimulatorProcess& SimulatorProcess::operator=(SimulatorProcess&& other) noexcept {
  if (this != &other) {
    stop();
    pid_ = std::exchange(other.pid_, -1);
    devicePath_ = std::move(other.devicePath_);
    printerFile_ = std::move(other.printerFile_);
  }
  return *this;
}

SimulatorProcess SimulatorProcess::start(const std::string& program,
                                         const std::vector<std::string>& arguments,
                                         int startSeconds) {
  Pipe out, err, exec;
  std::vector<std::string> words{program};
  words.insert(words.end(), arguments.begin(), arguments.end());
  // Built before the fork because the child may not allocate memory after it. The pointers lead
  // into `words`, which must stay unchanged until then.
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);

  pid_t parent = ::getpid();
  pid_t pid = ::fork();
  if (pid < 0) throw std::runtime_error(std::string("cannot fork: ") + std::strerror(errno));
  if (pid == 0) execChild(program.c_str(), argv.data(), parent, out, err, exec);
  // Set here as well, so that the group exists whichever of the two runs first.
  ::setpgid(pid, pid);
  // The parent's write ends must go, or the reads below would never see the end of a stream.
  out.closeWrite();
  err.closeWrite();
  exec.closeWrite();

  SimulatorProcess child;
  child.pid_ = pid;
  int execError = 0;
  ssize_t n;
  // A successful exec closes the child's write end and this reads 0 bytes; a failed one delivers a
  // whole errno.
  do n = ::read(exec.read, &execError, sizeof execError);
  while (n < 0 && errno == EINTR);
  if (n == static_cast<ssize_t>(sizeof execError)) {
    child.stop();
    throw std::runtime_error("cannot run " + program + ": " + std::strerror(execError));
  }

  std::string report, errors;
  bool reported = false;
  try {
    reported = readReport(out, err, startSeconds, report, errors);
  } catch (...) {
    child.stop();
    throw;
  }
  if (!reported) {
    int status = 0;
    endChild(child.pid_, status);
    // Already reaped: the destructor must not signal a number the system may have given to another
    // process.
    child.pid_ = -1;
    while (err.read >= 0 && readSome(err.read, errors, MostErrorBytes)) {
    }
    std::string reason = firstErrorLine(errors);
    if (reason.empty())
      reason = "vivograph-sim ended without reporting its line (" + describeEnd(status) + ")";
    throw std::runtime_error(reason);
  }
  std::size_t firstEnd = report.find('\n');
  child.devicePath_ = report.substr(0, firstEnd);
  // For "/dev/pts/3\n/tmp/p.txt\n" the newlines stand at 10 and 21, so this takes 21 - 10 - 1 = 10
  // characters from 11.
  child.printerFile_ = report.substr(firstEnd + 1, report.find('\n', firstEnd + 1) - firstEnd - 1);
  if (child.devicePath_.empty() || child.printerFile_.empty()) {
    child.stop();
    throw std::runtime_error("vivograph-sim reported an empty device or printer file");
  }
  return child;
}

void SimulatorProcess::stop() {
  // kill() takes 0 and -1 as groups of processes, so neither may get through.
  if (pid_ <= 0) return;
  int status = 0;
  endChild(pid_, status);
  pid_ = -1;
}

std::string besideThisProgram(const std::string& name) {
  std::string path(4096, '\0');
  ssize_t n = ::readlink("/proc/self/exe", path.data(), path.size());
  // readlink() cuts a long path silently, so a completely filled buffer counts as too long.
  if (n <= 0 || static_cast<std::size_t>(n) >= path.size())
    throw std::runtime_error(std::string("cannot find this program's own folder: ") +
                             std::strerror(n < 0 ? errno : ENAMETOOLONG));
  path.resize(static_cast<std::size_t>(n));
  return path.substr(0, path.rfind('/') + 1) + name;
}

SimulatorProcess startDemoSimulator() {
  return SimulatorProcess::start(besideThisProgram("vivograph-sim"), {"--demo", "."});
}

}  // namespace vivo
