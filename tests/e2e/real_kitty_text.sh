#!/usr/bin/env bash
# The text beside the pictures in a real kitty (the kitty graphics protocol), under Xvfb
# with software OpenGL, in a window of 80 x 27 cells of 10 x 22 pixels: the status bar
# (row 25) after F5 has shown a saved picture, once its text has changed twice (the file
# name prompt, the picture, " HIT ANY KEY TO CONTINUE "), and the status bar and the
# progress row below the screen (row 26) during a reception, after the progress has
# changed at least twice. Their pixels in a screenshot must be those of the same text in
# a kitty that shows nothing else: the text kitty holds (read with its remote control)
# drawn again in a second kitty of the same cells. New text drawn on top of the old, as
# kitty 0.26 with software OpenGL does beside images placed under the text, fails it.
#
# Usage: real_kitty_text.sh VIVOGRAPH
# Exit status 77: skipped, because X, kitty or a tool of the test is missing, or kitty
# cannot start here (no OpenGL 3.3, even in software).
set -euo pipefail
terminal_name=kitty
terminal_class=kitty
source "$(dirname "$0")/lib/real_terminal.sh"
command -v kitty >/dev/null || skip "kitty is not installed (tools/install-dependencies)"
export LIBGL_ALWAYS_SOFTWARE=1
kitty_options=(--config NONE -o "modify_font cell_width +1px" -o "modify_font cell_height +2px"
  -o window_padding_width=0 -o cursor_blink_interval=0 -o sync_to_monitor=no
  -o initial_window_width=80c -o initial_window_height=27c -o remember_window_size=no
  -o enable_audio_bell=no)
start_terminal() {
  kitty "${kitty_options[@]}" -o allow_remote_control=yes --listen-on "unix:$work/kitty.sock" \
    "$@" 2>"$work/terminal.log" &
}
# The text kitty holds, with its colours, one line a row.
screen_text() { kitty @ --to "unix:$work/kitty.sock" get-text --ansi; }
screenshot() { # file.ppm
  xwd -root -silent >"$work/shot.xwd" && convert "xwd:$work/shot.xwd" "$1" || fail "no screenshot"
}

# A slow controller: a line every 2.7 s, so that the progress row stands still between
# lines long enough for a screenshot.
"$sim" --link "$work/com1" --speed 2 --picture test --height 20 --gap 1 --pictures 1 \
  >"$work/sim.out" 2>"$work/sim.err" &
pids+=($!)
for ((i = 0; i < 50; i++)); do [ -L "$work/com1" ] && break; sleep 0.1; done
[ -L "$work/com1" ] || fail "the simulator made no link"
start_program "--com1 '$work/com1' --lpt1 '$work/lpt1.out'"
((cell_width == 10 && cell_height == 22)) ||
  fail "kitty's cells are $cell_width x $cell_height pixels, not 10 x 22"

# Waits until the progress has reached picture line `n` or a later one (the window title
# carries the progress line whole).
wait_for_line() { # n seconds
  local i line
  for ((i = 0; i < $2 * 10; i++)); do
    line=$(grep -aoE ' - line [0-9]+ - ' "$work/out.log" | tail -n 1 | tr -dc '0-9' || true)
    [ -n "$line" ] && ((line >= $1)) && return 0
    sleep 0.1
  done
  fail "the progress did not reach line $1 within $2 s"
}

samples=()
# Takes a screenshot while the text of the rows stands still: the text before and after
# the screenshot is the same, and stood still for half a second before it.
sample() { # name seconds
  local i
  for ((i = 0; i < ${2:-10} * 2; i++)); do
    screen_text >"$work/$1.before" || fail "kitty's remote control does not answer"
    sleep 0.5
    screenshot "$work/$1.ppm"
    screen_text >"$work/$1.after"
    if cmp -s "$work/$1.before" "$work/$1.after"; then
      samples+=("$1")
      return 0
    fi
  done
  fail "the text of kitty's window did not stand still for a screenshot ($1)"
}

# The status bar after F5: the prompt, the picture's message, then the end of the file.
show_picture SHORT.PCC
sample display 10
m=$(mark)
key space
wait_for_output "F2) RECEIVE VIVOGRAPH PICTURES" "$m" 20

# A reception to the screen: the progress row changes with every line.
open_reception_to_wx
key y
wait_for_line 2 60
sample progress 10
wait_for_line 4 30
sample progress-later 10

# The same text again in a kitty that shows nothing else, one window a sample; the rows
# are compared cell by cell.
for name in "${samples[@]}"; do
  python3 - "$work/$name.after" >"$work/$name.ref" <<'PY'
import sys
rows = open(sys.argv[1], encoding="utf-8").read().split("\n")
# Rows 25 and 26 at their places, the cursor hidden; nothing else on the screen.
out = "\x1b[?25l\x1b[2J"
for r in (25, 26):
    if r <= len(rows):
        out += "\x1b[%d;1H\x1b[0m" % r + rows[r - 1] + "\x1b[0m"
sys.stdout.write(out)
PY
  kitty "${kitty_options[@]}" sh -c "cat '$work/$name.ref'; sleep 30" 2>>"$work/terminal.log" &
  ref_pid=$!
  pids+=("$ref_pid")
  sleep 3
  screenshot "$work/$name-ref.ppm"
  kill "$ref_pid" 2>/dev/null || true
  wait "$ref_pid" 2>/dev/null || true
  last_check="$work/text-$name.txt"
  python3 "$here/picture_check.py" text "$work/$name.ppm" "$work/$name-ref.ppm" \
    "$cell_width" "$cell_height" 25 26 >"$last_check" || true
  result=$(head -n 1 "$last_check")
  if ! grep -q "^SAME" "$last_check"; then
    cp "$work/$name.ppm" "${TMPDIR:-/tmp}/vivograph-kitty-text-$name.ppm" 2>/dev/null || true
    fail "$name: $result (screenshot kept as ${TMPDIR:-/tmp}/vivograph-kitty-text-$name.ppm)"
  fi
  echo "kitty, $name: rows 25 and 26 ($(sed -n 25,26p "$work/$name.after" |
    sed 's/\x1b\[[0-9;]*m//g; s/  */ /g' | tr '\n' '|')): $result"
done
grep -qa $'\x1b_Ga=T' "$work/out.log" || fail "kitty got no image: the program did not detect it"
# F10 ends the reception, a second one the program.
m=$(mark)
key F10
wait_for_output "F2) RECEIVE VIVOGRAPH PICTURES" "$m" 20
quit_program
echo "ok: kitty draws the text beside the pictures as it draws it alone"
