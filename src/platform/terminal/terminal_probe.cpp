#include "platform/terminal/terminal_probe.h"

#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>

#include "platform/posix/write_all.h"

namespace vivo {

namespace {

// Cell size assumed for sixel pictures when the user asks for sixel and the terminal
// does not tell its cell size.
constexpr int AssumedCellWidth = 10;
constexpr int AssumedCellHeight = 20;

std::int64_t monotonicMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

}  // namespace

bool insideMultiplexer() {
  return std::getenv("TMUX") != nullptr || std::getenv("STY") != nullptr;
}

void takeTerminalReply(const TerminalReply& reply, TerminalAnswers& answers, TerminalGeometry& g) {
  switch (reply.kind) {
    case TerminalReply::Kind::KittyGraphics:
      // An OK before the device attributes answers our query: the terminal shows kitty
      // images (one that only passes the query on answers later, if at all).
      if (!answers.attributesSeen && reply.params.size() == 2 && reply.params[0] == KittyQueryId &&
          reply.params[1] == 1)
        answers.kitty = true;
      break;
    case TerminalReply::Kind::DeviceAttributes:
      answers.attributesSeen = true;
      // The attributes after the terminal class; 4 means sixel graphics.
      for (std::size_t i = 1; i < reply.params.size(); ++i)
        if (reply.params[i] == 4) answers.sixel = true;
      break;
    case TerminalReply::Kind::ModeReport:
      // Mode 69 set, reset or always set: the terminal has the margins; 0 (not known) and
      // 4 (always reset) say it has not.
      if (reply.params.size() == 2 && reply.params[0] == 69)
        answers.leftRightMargins = reply.params[1] >= 1 && reply.params[1] <= 3;
      break;
    case TerminalReply::Kind::CellPixels:
      if (reply.params.size() == 2 && reply.params[0] > 0 && reply.params[1] > 0) {
        g.cellHeight = reply.params[0];
        g.cellWidth = reply.params[1];
        answers.cellFromReply = true;
      }
      break;
    case TerminalReply::Kind::WindowPixels:
      if (!answers.cellFromReply && reply.params.size() == 2 && reply.params[0] > 0 &&
          reply.params[1] > 0) {
        g.cellHeight = reply.params[0] / g.rows;
        g.cellWidth = reply.params[1] / g.columns;
      }
      break;
  }
}

PictureStyle choosePictureStyle(StyleChoice choice, const TerminalAnswers& answers,
                                TerminalGeometry& g) {
  bool cellKnown = g.cellWidth > 0 && g.cellHeight > 0;
  PictureStyle style = choice.value_or(PictureStyle::Braille);
  if (!choice && answers.attributesSeen && cellKnown) {
    if (answers.kitty)
      style = PictureStyle::Kitty;
    else if (answers.sixel)
      style = PictureStyle::Sixel;
  }
  if (style != PictureStyle::Braille && !cellKnown) {
    g.cellWidth = AssumedCellWidth;
    g.cellHeight = AssumedCellHeight;
  }
  return style;
}

TerminalProbe probeTerminal(int inputFd, int outputFd, StyleChoice choice, int timeoutMs) {
  TerminalProbe probe;
  TerminalGeometry& g = probe.geometry;
  winsize ws{};
  if (::ioctl(outputFd, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0 && ws.ws_row > 0) {
    g.columns = ws.ws_col;
    g.rows = ws.ws_row;
    if (ws.ws_xpixel > 0 && ws.ws_ypixel > 0) {
      g.cellWidth = ws.ws_xpixel / ws.ws_col;
      g.cellHeight = ws.ws_ypixel / ws.ws_row;
    }
  }
  TerminalAnswers answers;
  termios saved{};
  bool ask = choice != PictureStyle::Braille && !(!choice && insideMultiplexer()) &&
             ::isatty(inputFd) && ::tcgetattr(inputFd, &saved) == 0;
  if (ask) {
    termios raw = saved;
    // The answer must not show on the screen nor wait for a line end. Ctrl+C is held back
    // for the moment of the question (at most timeoutMs): a signal now would end the
    // program with the terminal still in this mode.
    raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ICANON | ISIG);
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    if (::tcsetattr(inputFd, TCSANOW, &raw) == 0) {
      KeyDecoder decoder;
      writeAll(outputFd, TerminalQuery, 2000);
      std::int64_t deadline = monotonicMs() + timeoutMs;
      while (!answers.attributesSeen) {
        std::int64_t left = deadline - monotonicMs();
        if (left <= 0) break;
        pollfd in{inputFd, POLLIN, 0};
        int r = ::poll(&in, 1, static_cast<int>(left));
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) break;
        char buffer[512];
        ssize_t n = ::read(inputFd, buffer, sizeof buffer);
        if (n <= 0) break;
        decoder.feed(std::string_view(buffer, static_cast<std::size_t>(n)), monotonicMs());
        for (const TerminalReply& reply : decoder.takeReplies())
          takeTerminalReply(reply, answers, g);
      }
      ::tcsetattr(inputFd, TCSADRAIN, &saved);
    }
  }
  probe.style = choosePictureStyle(choice, answers, g);
  return probe;
}

}  // namespace vivo
