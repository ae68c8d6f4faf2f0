#pragma once

// What a terminal can show pictures with, learnt from its answers: the one decision that
// the live screen and the command-line viewer share. A new picture protocol is added
// here (its reply in takeTerminalReply, its choice in choosePictureStyle).

#include <vector>

#include "platform/posix/launcher.h"
#include "platform/terminal/key_decoder.h"
#include "platform/terminal/renderer.h"

namespace vivo {

// The id of the kitty graphics query; the terminal's answer names it.
inline constexpr int KittyQueryId = 31;

// The bytes that ask the terminal for its cell size in pixels, whether it shows images of
// the kitty graphics protocol (a one-pixel image it is to check, not keep), whether it
// knows left and right margins (mode 69) and its device attributes. Every terminal answers
// the attributes, so once that answer is in, the others have come too if they come at all.
inline constexpr const char* TerminalQuery =
    "\x1b[16t\x1b_Gi=31,s=1,v=1,a=q,t=d,f=24;AAAA\x1b\\\x1b[?69$p\x1b[c";

struct TerminalAnswers {
  bool attributesSeen = false;
  bool sixel = false;
  // The kitty query was answered OK before the attributes came.
  bool kitty = false;
  bool cellFromReply = false;
  // The terminal can limit a scroll to some columns (left and right margins, mode 69).
  bool leftRightMargins = false;
};

// Inside tmux or GNU screen, images do not reach the outer terminal.
bool insideMultiplexer();

// Takes one reply into the answers and the geometry.
void takeTerminalReply(const TerminalReply& reply, TerminalAnswers& answers,
                       TerminalGeometry& geometry);

// The picture style for the user's choice and the terminal's answers: kitty images, else
// sixel, else braille. Images need the cell size; when the user forces them on a terminal
// that does not tell it, a usual size is assumed and put into `geometry`.
PictureStyle choosePictureStyle(StyleChoice choice, const TerminalAnswers& answers,
                                TerminalGeometry& geometry);

struct TerminalProbe {
  PictureStyle style = PictureStyle::Braille;
  TerminalGeometry geometry;
};

// Asks the terminal on `inputFd` / `outputFd` and waits up to `timeoutMs` for its answers,
// with the input in raw mode meanwhile (restored before returning). An input that is no
// terminal gets no question, nor does tmux or screen unless `choice` forces images:
// braille, with the output's size if it tells one.
TerminalProbe probeTerminal(int inputFd, int outputFd, StyleChoice choice, int timeoutMs);

}  // namespace vivo
