#!/usr/bin/env bash
# The overview in a real xterm started as a VT340 (sixel graphics), under Xvfb, in a
# window of 1400 x 896 pixels (175 x 56 cells of 8 x 16 pixels): in the 29 rows below the
# 80 x 25 screen the whole picture so far at its true shape. Saved pictures of 20 and 100
# lines shown with F5, and a reception from the simulator at two moments while its
# lines arrive: each screenshot, sampled at the centre of every target dot, equals the
# overview the rule gives (lib/real_overview.sh), with no dot differing.
#
# Usage: real_xterm_overview.sh VIVOGRAPH
# Exit status 77: skipped, because X, xterm or a tool of the test is missing.
set -euo pipefail
terminal_name=xterm
terminal_class=XTerm
overview_style=sixel
x_screen=1600x1000
source "$(dirname "$0")/lib/real_terminal.sh"
command -v xterm >/dev/null || skip "xterm is not installed (tools/install-dependencies)"
start_terminal() {
  xterm -ti vt340 -fa 'DejaVu Sans Mono' -fs 9.3 -b 0 -geometry 175x56+0+0 \
    -xrm 'XTerm*cursorBlink: false' -e "$@" 2>"$work/terminal.log" &
}
source "$here/real_overview.sh"
run_overview_checks
((cell_width == 8 && cell_height == 16)) ||
  fail "xterm's cells are $cell_width x $cell_height pixels, not 8 x 16"
grep -qa $'\x1bP' "$work/out.log" || fail "xterm got no sixel image: the program did not detect it"
echo "ok: xterm (sixel) shows the overview as its rule gives it"
