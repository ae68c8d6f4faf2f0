#!/usr/bin/env bash
# The pictures in a real kitty (the kitty graphics protocol), under Xvfb with software
# OpenGL: a saved picture shown with F5 is compared dot for dot with a screenshot, sampled
# at the centre of every dot of the picture window: once after 20 lines with the status
# bar's message below, once after 40 lines, when the window has scrolled. kitty's cells
# are narrowed to 8 x 16 pixels, so that every dot is one pixel wide and two high.
#
# Usage: real_kitty_graphics.sh VIVOGRAPH
# Exit status 77: skipped, because X, kitty or a tool of the test is missing, or kitty
# cannot start here (no OpenGL 3.3, even in software).
set -euo pipefail
terminal_name=kitty
terminal_class=kitty
source "$(dirname "$0")/lib/real_terminal.sh"
command -v kitty >/dev/null || skip "kitty is not installed (tools/install-dependencies)"
export LIBGL_ALWAYS_SOFTWARE=1
start_terminal() {
  # The command comes last, so that the program's own arguments stay its own.
  kitty --config NONE -o "modify_font cell_width -1px" -o "modify_font cell_height -4px" \
    -o window_padding_width=0 -o cursor_blink_interval=0 -o sync_to_monitor=no \
    -o initial_window_width=80c -o initial_window_height=25c -o remember_window_size=no \
    -o enable_audio_bell=no "$@" 2>"$work/terminal.log" &
}
run_picture_checks
grep -qa $'\x1b_Ga=T' "$work/out.log" || fail "kitty got no image: the program did not detect it"
echo "ok: kitty (kitty graphics protocol) shows the pictures dot for dot"
