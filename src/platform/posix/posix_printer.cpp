#include "platform/posix/posix_printer.h"

#include <fcntl.h>
#include <linux/lp.h>
#include <poll.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <chrono>
#include <csignal>

#include "platform/posix/errno_map.h"
#include "platform/posix/write_all.h"

extern char** environ;

namespace vivo {

namespace {

// How long a printer may refuse bytes before it counts as not answering.
constexpr int SendTimeoutMs = 10000;

int portNumber(const std::string& name) {
  std::string n = name;
  if (!n.empty() && n.back() == ':') n.pop_back();
  if (n.size() != 4) return 0;
  for (int i = 0; i < 3; ++i)
    if (std::toupper(static_cast<unsigned char>(n[static_cast<std::size_t>(i)])) != "LPT"[i])
      return 0;
  if (!std::isdigit(static_cast<unsigned char>(n[3]))) return 0;
  return n[3] - '0';
}

}  // namespace

int printerStatusFailure(int status) {
  // The status lines as the parallel-port driver reads them: "error" and "select" are
  // active high as read (the driver has already inverted what needs inverting).
  bool noError = (status & LP_PERRORP) != 0;
  bool selected = (status & LP_PSELECD) != 0;
  bool paperOut = (status & LP_POUTPA) != 0;
  if (noError && !selected) return failure::DeviceTimeout;  // off line
  if (paperOut) return failure::OutOfPaper;
  if (!noError) return failure::DeviceFault;
  return 0;
}

PrinterTargetKind printerTargetKind(const std::string& target) {
  if (!target.empty() && target[0] == '|') return PrinterTargetKind::Command;
  struct stat st {};
  if (::stat(target.c_str(), &st) == 0)
    return S_ISCHR(st.st_mode) ? PrinterTargetKind::Device : PrinterTargetKind::File;
  // A missing path under /dev is a printer that is not there, never a file to create.
  if (target.rfind("/dev/", 0) == 0) return PrinterTargetKind::Device;
  return PrinterTargetKind::File;
}

PosixPrinter::PosixPrinter(DeviceMap devices) : devices_(std::move(devices)) {}

PosixPrinter::~PosixPrinter() {
  try {
    close();
  } catch (const DeviceFailure&) {
  }
}

void PosixPrinter::open(const std::string& deviceName) {
  if (fd_ >= 0) throw DeviceFailure(failure::FileAlreadyOpen, "printer already open");
  int port = portNumber(deviceName);
  if (port == 0) throw DeviceFailure(failure::BadFileName, "not a printer name: " + deviceName);
  auto target = devices_.printerTarget(port);
  if (!target)
    throw DeviceFailure(failure::DeviceUnavailable, "no printer for LPT" + std::to_string(port),
                        "LPT" + std::to_string(port), FailureReason::NoSuchDevice);
  kind_ = printerTargetKind(*target);
  target_ = *target;
  if (kind_ == PrinterTargetKind::Command) {
    // A command that ends before it has read everything must be a failure to report,
    // not the end of the program.
    struct sigaction current {};
    if (::sigaction(SIGPIPE, nullptr, &current) == 0 && current.sa_handler == SIG_DFL) {
      struct sigaction ignore {};
      ignore.sa_handler = SIG_IGN;
      sigemptyset(&ignore.sa_mask);
      ::sigaction(SIGPIPE, &ignore, nullptr);
    }
    int pipeFds[2];
    if (::pipe2(pipeFds, O_CLOEXEC) != 0) throwErrno(errno, FailureContext::Printer, "pipe");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[0], 0);
    // The command's own messages ("request id is ...") must not land on the screen.
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    sigaddset(&defaults, SIGINT);
    sigaddset(&defaults, SIGTERM);
    sigaddset(&defaults, SIGHUP);
    posix_spawnattr_setsigdefault(&attr, &defaults);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attr, &none);
    // The command runs in a process group of its own, so that a command that outlives the
    // program's end can be stopped with every process it started.
    posix_spawnattr_setpgroup(&attr, 0);
    posix_spawnattr_setflags(
        &attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETPGROUP);
    std::string command = target_.substr(1);
    char sh[] = "/bin/sh";
    char dashC[] = "-c";
    char* argv[] = {sh, dashC, command.data(), nullptr};
    pid_t pid = -1;
    int rc = ::posix_spawn(&pid, "/bin/sh", &actions, &attr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    ::close(pipeFds[0]);
    if (rc != 0) {
      ::close(pipeFds[1]);
      throwErrno(rc, FailureContext::Printer, "start " + command, target_);
    }
    child_ = pid;
    fd_ = pipeFds[1];
    ::fcntl(fd_, F_SETFL, ::fcntl(fd_, F_GETFL) | O_NONBLOCK);
    return;
  }
  int flags = O_WRONLY | O_NOCTTY | O_CLOEXEC;
  if (kind_ == PrinterTargetKind::File)
    flags |= O_CREAT | O_APPEND;
  else
    flags |= O_NONBLOCK;
  int fd = ::open(target_.c_str(), flags, 0666);
  if (fd < 0) {
    int e = errno;
    // A file is created where it is missing, so a missing file means a missing folder.
    if (kind_ == PrinterTargetKind::File && e == ENOENT)
      throwMapped(e, FailureContext::FileInMissingFolder, "no folder for " + target_, target_);
    throwErrno(e, kind_ == PrinterTargetKind::File ? FailureContext::File : FailureContext::Printer,
               "open " + target_, target_);
  }
  fd_ = fd;
  if (kind_ == PrinterTargetKind::Device) {
    try {
      checkStatus();
    } catch (...) {
      ::close(fd_);
      fd_ = -1;
      throw;
    }
  }
}

void PosixPrinter::checkStatus() {
  int status = 0;
  // Devices that do not report a status (a plain character device) are taken as ready.
  if (::ioctl(fd_, LPGETSTATUS, &status) != 0) return;
  if (int code = printerStatusFailure(status)) {
    FailureReason reason = code == failure::OutOfPaper    ? FailureReason::OutOfPaper
                           : code == failure::DeviceFault ? FailureReason::DeviceFault
                                                          : FailureReason::OffLine;
    throw DeviceFailure(code, target_ + " is not ready", target_, reason);
  }
}

void PosixPrinter::send(std::string_view bytes) {
  deliver(bytes, SendTimeoutMs);
}

std::size_t PosixPrinter::offer(std::string_view bytes) {
  return deliver(bytes, 0);
}

std::size_t PosixPrinter::deliver(std::string_view bytes, int stallMs) {
  if (fd_ < 0) throw DeviceFailure(failure::BadFileNumber, "printer not open");
  if (kind_ == PrinterTargetKind::Device) checkStatus();
  WriteOutcome outcome = writeAll(fd_, bytes, stallMs, end_.requested ? &end_ : nullptr);
  if (outcome.kind == WriteOutcome::Kind::Done) return outcome.done;
  if (outcome.kind == WriteOutcome::Kind::Interrupted) throw TerminationRequest{};
  // Without waiting, a full queue is no failure: the printer took what it could.
  if (stallMs == 0 && outcome.kind == WriteOutcome::Kind::Stalled) return outcome.done;
  try {
    if (kind_ == PrinterTargetKind::Device && outcome.error != ENOSPC) checkStatus();
    if (outcome.kind == WriteOutcome::Kind::Stalled)
      throw DeviceFailure(failure::DeviceTimeout, target_ + " does not take bytes", target_,
                          FailureReason::NoAnswer);
    throwErrno(outcome.error, FailureContext::Printer, "write " + target_, target_);
  } catch (DeviceFailure& failure) {
    // What the printer took is on its way to paper: a retry must not send it again.
    failure.taken = outcome.done;
    throw;
  }
  return outcome.done;
}

namespace {

// Waits up to `ms` (or without limit when negative) for the process behind `pidFd` to end,
// or until the wake-up descriptor of `end` shows that the program is asked to end.
// Returns true when the process has ended.
bool waitForExit(int pidFd, int ms, const EndRequest* end) {
  auto start = std::chrono::steady_clock::now();
  for (;;) {
    int timeout = -1;
    if (ms >= 0) {
      auto spent = std::chrono::duration_cast<std::chrono::milliseconds>(
                       std::chrono::steady_clock::now() - start)
                       .count();
      if (spent >= ms) return false;
      timeout = static_cast<int>(ms - spent);
    }
    pollfd fds[2] = {{pidFd, POLLIN, 0}, {end ? end->wakeFd : -1, POLLIN, 0}};
    int ready = ::poll(fds, 2, timeout);
    if (ready < 0 && errno != EINTR) return false;
    if (ready > 0 && fds[0].revents) return true;
    if (ready > 0 && fds[1].revents) drainWakeFd(fds[1].fd);
    if (end && end->now()) return false;
  }
}

}  // namespace

void PosixPrinter::waitForCommand(pid_t pid) {
  std::string command = target_.substr(1);
  int pidFd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
  int status = 0;
  bool ended = true;
  if (pidFd >= 0) {
    const EndRequest* end = end_.requested ? &end_ : nullptr;
    if (!end || !end->now()) ended = waitForExit(pidFd, -1, end);
    if (!ended || (end && end->now())) ended = waitForExit(pidFd, EndGraceMs, nullptr);
    if (!ended) {
      ::kill(-pid, SIGTERM);
      ended = waitForExit(pidFd, StopGraceMs, nullptr);
      notice_ = "the printer command '" + command + "' was still running " +
                std::to_string(EndGraceMs) + " ms after the end of its input; " +
                (ended ? "it was stopped (SIGTERM to its process group)"
                       : "it was sent SIGTERM (with its process group) and left running");
    }
    ::close(pidFd);
  }
  if (!ended)
    throw DeviceFailure(failure::DeviceFault, "printer command stopped: " + command, target_,
                        FailureReason::DeviceFault);
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
    throw DeviceFailure(failure::DeviceFault, "printer command failed: " + command, target_,
                        FailureReason::DeviceFault);
}

void PosixPrinter::close() {
  if (fd_ < 0) return;
  int fd = fd_;
  fd_ = -1;
  int closeResult = ::close(fd);
  int closeErrno = errno;
  if (child_ > 0) {
    pid_t pid = child_;
    child_ = -1;
    waitForCommand(pid);
    return;
  }
  if (closeResult != 0 && closeErrno != EINTR)
    throwErrno(closeErrno, FailureContext::Printer, "close " + target_, target_);
}

}  // namespace vivo
