#include "platform/terminal/terminal_signals.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>

namespace vivo::terminal_signals {

namespace {

volatile sig_atomic_t terminate = 0;
volatile sig_atomic_t terminateSignal = 0;
volatile sig_atomic_t resized = 0;
int pipeFds[2] = {-1, -1};
int crashTty = -1;
termios crashTermios{};
bool haveTermios = false;
char pictureCleanup[64] = {};
volatile sig_atomic_t pictureCleanupLength = 0;

// Left and right margins (a crash may cut a frame short in a scroll kept to the screen's
// columns), colours, scroll region, cursor, line wrap and window title back to normal, then
// a fresh line at the bottom of the screen for the shell. Where the terminal has no margins
// the first CSI s only saves the cursor, which nothing restores.
constexpr char ResetSequence[] =
    "\x1b[?69h\x1b[s\x1b[?69l\x1b[0m\x1b[r\x1b[?25h\x1b[?7h\x1b[?2026l\x1b[23;0t\x1b[999;1H\r\n";

constexpr int TerminationSignals[] = {SIGTERM, SIGHUP, SIGINT};
constexpr int CrashSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};

void poke() {
  if (pipeFds[1] < 0) return;
  char c = 1;
  ssize_t ignored = ::write(pipeFds[1], &c, 1);
  (void)ignored;
}

void onTermination(int sig) {
  int saved = errno;
  if (!terminate) terminateSignal = sig;
  terminate = 1;
  poke();
  errno = saved;
}

void onResize(int) {
  int saved = errno;
  resized = 1;
  poke();
  errno = saved;
}

void onCrash(int sig) {
  // Only async-signal-safe calls here: write and tcsetattr.
  if (crashTty >= 0) {
    if (pictureCleanupLength > 0) {
      ssize_t written =
          ::write(crashTty, pictureCleanup, static_cast<std::size_t>(pictureCleanupLength));
      (void)written;
    }
    ssize_t ignored = ::write(crashTty, ResetSequence, sizeof ResetSequence - 1);
    (void)ignored;
    if (haveTermios) ::tcsetattr(crashTty, TCSANOW, &crashTermios);
  }
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  sigemptyset(&dfl.sa_mask);
  ::sigaction(sig, &dfl, nullptr);
  ::raise(sig);
}

void setHandler(int sig, void (*handler)(int), int flags) {
  struct sigaction sa {};
  sa.sa_handler = handler;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = flags;
  ::sigaction(sig, &sa, nullptr);
}

}  // namespace

void install(int ttyFd, const termios& saved) {
  if (pipeFds[0] < 0) {
    if (::pipe2(pipeFds, O_CLOEXEC | O_NONBLOCK) != 0) pipeFds[0] = pipeFds[1] = -1;
  }
  crashTty = ttyFd;
  crashTermios = saved;
  haveTermios = true;
  terminate = 0;
  terminateSignal = 0;
  resized = 0;
  for (int sig : TerminationSignals) setHandler(sig, onTermination, 0);
  setHandler(SIGWINCH, onResize, SA_RESTART);
  setHandler(SIGPIPE, SIG_IGN, 0);
  for (int sig : CrashSignals) setHandler(sig, onCrash, SA_RESETHAND | SA_NODEFER);
}

void setPictureCleanup(const char* bytes) {
  pictureCleanupLength = 0;
  std::size_t n = std::min(std::strlen(bytes), sizeof pictureCleanup - 1);
  std::memcpy(pictureCleanup, bytes, n);
  pictureCleanupLength = static_cast<sig_atomic_t>(n);
}

void uninstall() {
  for (int sig : TerminationSignals) setHandler(sig, SIG_DFL, 0);
  for (int sig : CrashSignals) setHandler(sig, SIG_DFL, 0);
  setHandler(SIGWINCH, SIG_DFL, 0);
  crashTty = -1;
  haveTermios = false;
}

int wakeFd() {
  return pipeFds[0];
}

void drain() {
  char buffer[64];
  while (pipeFds[0] >= 0 && ::read(pipeFds[0], buffer, sizeof buffer) > 0) {
  }
}

bool terminationRequested() {
  return terminate != 0;
}

bool takeResize() {
  if (!resized) return false;
  resized = 0;
  return true;
}

int terminationSignal() {
  return terminate ? terminateSignal : 0;
}

void requestTermination() {
  if (!terminate) terminateSignal = SIGHUP;
  terminate = 1;
  poke();
}

}  // namespace vivo::terminal_signals
