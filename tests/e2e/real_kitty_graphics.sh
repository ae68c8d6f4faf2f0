#!/usr/bin/env bash
# The pictures in a real kitty (the kitty graphics protocol), under Xvfb with software
# OpenGL: a saved picture shown with F5 is compared dot for dot with a screenshot, sampled
# at the centre of every dot of the picture window: once after 20 lines with the status
# bar's message below, once after 40 lines, when the window has scrolled. Twice: with
# kitty's cells of its default font (9 x 20 pixels under Xvfb) narrowed to 8 x 16 pixels,
# where every dot is one pixel wide and two high and every dot must show, and widened to
# 10 x 22 pixels, which enlarge the dots unevenly: there at most 0.5% of the dot centres
# may differ from their dot.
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
cell_options=()
start_terminal() {
  # The command comes last, so that the program's own arguments stay its own.
  kitty --config NONE "${cell_options[@]}" \
    -o window_padding_width=0 -o cursor_blink_interval=0 -o sync_to_monitor=no \
    -o initial_window_width=80c -o initial_window_height=25c -o remember_window_size=no \
    -o enable_audio_bell=no "$@" 2>"$work/terminal.log" &
}
picture_rule=dots
cell_options=(-o "modify_font cell_width -1px" -o "modify_font cell_height -4px")
allowed_differences=0
run_picture_checks
((cell_width == 8 && cell_height == 16)) ||
  fail "kitty's narrowed cells are $cell_width x $cell_height pixels, not 8 x 16"
grep -qa $'\x1b_Ga=T' "$work/out.log" || fail "kitty got no image: the program did not detect it"
cell_options=(-o "modify_font cell_width +1px" -o "modify_font cell_height +2px")
allowed_differences=$((122880 / 200))
run_picture_checks
((cell_width % 8 && cell_height % 8)) ||
  fail "kitty's widened cells are $cell_width x $cell_height pixels, a multiple of 8"
echo "ok: kitty (kitty graphics protocol) shows the pictures dot for dot"
