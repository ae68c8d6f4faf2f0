#!/usr/bin/env bash
# The pictures in a real xterm started as a VT340 (sixel graphics), under Xvfb: a saved
# picture shown with F5 is compared dot for dot with a screenshot, sampled at the centre
# of every dot of the picture window: once after 20 lines with the status bar's message
# below, once after 40 lines, when the window has scrolled (xterm scrolls sixel images
# with the text, so only the new rows are sent). DejaVu Sans Mono at 9.3 points gives
# cells of 8 x 16 pixels under Xvfb, so that every dot is one pixel wide and two high.
#
# Usage: real_xterm_sixel.sh VIVOGRAPH
# Exit status 77: skipped, because X, xterm or a tool of the test is missing.
set -euo pipefail
terminal_name=xterm
terminal_class=XTerm
source "$(dirname "$0")/lib/real_terminal.sh"
command -v xterm >/dev/null || skip "xterm is not installed (tools/install-dependencies)"
start_terminal() {
  xterm -ti vt340 -fa 'DejaVu Sans Mono' -fs 9.3 -b 0 -geometry 80x25+0+0 -xrm 'XTerm*cursorBlink: false' \
    -e "$@" 2>"$work/terminal.log" &
}
run_picture_checks
grep -qa $'\x1bP' "$work/out.log" || fail "xterm got no sixel image: the program did not detect it"
echo "ok: xterm (sixel) shows the pictures dot for dot"
