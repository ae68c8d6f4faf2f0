#pragma once

#include <termios.h>

namespace vivo::terminal_signals {

// Installs the handlers the terminal program needs: SIGTERM, SIGHUP and SIGINT ask the
// program to end (the next wait or poll throws TerminationRequest), SIGWINCH reports a
// resize, SIGPIPE is ignored, and a crash (SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT)
// puts the terminal back to `saved` before the default action runs. `ttyFd` is where
// the crash handler writes its reset sequence.
void install(int ttyFd, const termios& saved);
// Bytes the crash handler sends before its reset sequence, to take pictures off the
// screen (at most 63 bytes; "" for none).
void setPictureCleanup(const char* bytes);
// Puts the default actions back.
void uninstall();

// A descriptor that is readable after any of the signals above arrived; drain() empties it.
int wakeFd();
void drain();
bool terminationRequested();
// The signal that asked for the end (SIGTERM, SIGHUP, SIGINT), or 0 when none did; a
// terminal that went away counts as a hang-up.
int terminationSignal();
// Whether the terminal was resized since the last call.
bool takeResize();
// Asks for the end of the program from inside it (a terminal that went away).
void requestTermination();

}  // namespace vivo::terminal_signals
