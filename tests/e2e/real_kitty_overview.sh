#!/usr/bin/env bash
# The overview in a real kitty (the kitty graphics protocol), under Xvfb with software
# OpenGL, in a window of 1400 x 900 pixels (155 x 45 cells of kitty's default 9 x 20
# pixels): in the rows below the 80 x 25 screen the whole picture so far at its true
# shape. Saved pictures of 20 and 100 lines shown with F5, and a reception from the
# simulator at two moments while its lines arrive: each screenshot, sampled at the centre
# of every target dot, equals the overview the rule gives (lib/real_overview.sh), with no
# dot differing.
#
# Usage: real_kitty_overview.sh VIVOGRAPH
# Exit status 77: skipped, because X, kitty or a tool of the test is missing, or kitty
# cannot start here (no OpenGL 3.3, even in software).
set -euo pipefail
terminal_name=kitty
terminal_class=kitty
overview_style=kitty
x_screen=1600x1000
source "$(dirname "$0")/lib/real_terminal.sh"
command -v kitty >/dev/null || skip "kitty is not installed (tools/install-dependencies)"
export LIBGL_ALWAYS_SOFTWARE=1
start_terminal() {
  # The command comes last, so that the program's own arguments stay its own.
  kitty --config NONE -o window_padding_width=0 -o cursor_blink_interval=0 \
    -o sync_to_monitor=no -o initial_window_width=1400 -o initial_window_height=900 \
    -o remember_window_size=no -o enable_audio_bell=no "$@" 2>"$work/terminal.log" &
}
# The 80 x 25 screen above: the pixel at the centre of each of its dots shows that dot.
picture_rule=dots
source "$here/real_overview.sh"
run_overview_checks
grep -qa $'\x1b_Ga=T' "$work/out.log" || fail "kitty got no image: the program did not detect it"
echo "ok: kitty (kitty graphics protocol) shows the overview as its rule gives it"
