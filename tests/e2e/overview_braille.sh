#!/usr/bin/env bash
# The overview in braille in a tmux of 200 x 60 cells: beside the screen (which grows
# to 160 x 50 cells there) the whole picture so far at its true shape. Saved pictures of
# 20 and 100 lines shown with F5, and a reception from the simulator caught twice while
# its lines arrive (the simulator stopped with SIGSTOP, the screen read, the simulator
# let go on): the braille dots of the pane (tmux capture-pane) must be the target dots
# the overview's rule gives (vivograph-overview-expect), every one, the area's other
# cells blank, and the later overview must show more lines than the earlier.
#
# Usage: overview_braille.sh VIVOGRAPH
# Exit status 77 means skipped: there is no tmux.
set -euo pipefail

vivograph=$(realpath "${1:?usage: overview_braille.sh path/to/vivograph}")
here=$(cd "$(dirname "$0")" && pwd)
build=${VIVOGRAPH_BUILD_DIR:-$(dirname "$vivograph")}
sim="$build/vivograph-sim"
expect_tool="$build/vivograph-overview-expect"
extra_cleanup() { [ -n "${sim_pid:-}" ] && kill -CONT "$sim_pid" 2>/dev/null && kill "$sim_pid" 2>/dev/null; }
failure_details() { [ -n "${last_check:-}" ] && echo "--- last comparison" && head -n 20 "$last_check"; }
source "$here/lib/tmux_session.sh"
source "$here/lib/settle_lines.sh"
for tool in "$sim" "$expect_tool"; do [ -x "$tool" ] || fail "no $tool (the build is incomplete)"; done
menu="F2) RECEIVE VIVOGRAPH PICTURES"

(cd "$work" && "$sim" --write-settings FAXCFG.DAT) || fail "the simulator wrote no settings"
python3 "$here/lib/picture_check.py" make "$work/FAXCFG.DAT" "$work/SHORT.PCC" 20 1
python3 "$here/lib/picture_check.py" make "$work/FAXCFG.DAT" "$work/CHART.PCC" 100 3
# A chart of 24 lines at 30 times 1200 baud (a line about every 0.2 s), sent once the
# program waits for a picture.
start_simulator_link --speed 30 --picture weather --height 24 --gap 1 --pictures 1
tmux_ new-session -d -s main -x 200 -y 60
tmux_ set-option -t main remain-on-exit on
tmux_ respawn-pane -k -t main "cd '$work' && exec '$vivograph' --com1 '$work/com1' --lpt1 '$work/lpt1.out'"
wait_for_text "$menu" 30

# The pane's size in cells and one cell's in pixels, as the program reads them.
geometry=$(python3 -c 'import fcntl, struct, sys, termios
rows, cols, w, h = struct.unpack("HHHH", fcntl.ioctl(sys.stdin, termios.TIOCGWINSZ, bytes(8)))
print(cols, rows, w // cols if w else 0, h // rows if h else 0)' <"$(tmux_ display -p -t main '#{pane_tty}')")
[ "${geometry% * *}" = "200 60" ] || fail "the pane is ${geometry% * *} cells, not 200 60"

# Compares `screen` with the overview of the first `lines` lines of `picture`; true when
# they agree. The result is in $work/overview-$what.txt.
overview_agrees() { # screen picture lines what
  last_check="$work/overview-$4.txt"
  # shellcheck disable=SC2086 # the geometry is four numbers
  "$expect_tool" braille $geometry "$work/$2" "$3" >"$work/expect-$4.txt" ||
    fail "vivograph-overview-expect failed on $2"
  python3 "$here/lib/overview_check.py" braille "$work/expect-$4.txt" "$1" >"$last_check"
}
report_overview() { # what
  echo "braille, $1: $(grep -m 1 '^DIFFER' "$last_check"); $(grep -m 1 ' lines shown as ' "$last_check");" \
    "$(grep '^AROUND' "$last_check")"
}

# A saved picture shown with F5, until its overview agrees or the time is up.
expect_overview_of_saved() { # picture lines what
  local i
  keys F5
  wait_for_text "ENTER THE FILE NAME YOU WISH TO DISPLAY OR ENTER"
  tmux_ send-keys -t main -l "$1"
  keys Enter
  for ((i = 0; i < 40; i++)); do
    sleep 0.5
    screen >"$work/screen.txt"
    grep -q "C O N T I N U E\|CONTINUE" "$work/screen.txt" || continue
    overview_agrees "$work/screen.txt" "$1" "$2" "$3" && break
  done
  ((i < 40)) || fail "the overview, $3: $(head -n 1 "$last_check" 2>/dev/null)"
  report_overview "$3"
  keys Space
  wait_for_text "$menu" 10
}

expect_overview_of_saved SHORT.PCC 20 "20 lines"
expect_overview_of_saved CHART.PCC 100 "100 lines"

# The picture line the progress in the window title has reached.
title_line() { pane_title | sed -nE 's/.* - line ([0-9]+) - .*/\1/p'; }
# Stops the simulator once the progress reaches line `n`, reads the screen once it
# stands still, keeps it as $work/live-$what.txt and the line count in `stopped_line`.
stop_and_read() { # n what
  local i line before
  for ((i = 0; i < 600; i++)); do
    line=$(title_line)
    [ -n "$line" ] && ((line >= $1)) && break
    sleep 0.1
  done
  ((i < 600)) || fail "the progress did not reach line $1 within 60 s"
  kill -STOP "$sim_pid"
  settle_lines
  sleep 0.2
  before=$(title_line)
  screen >"$work/live-$2.txt"
  sleep 0.5
  screen >"$work/live-again.txt"
  stopped_line=$(title_line)
  kill -CONT "$sim_pid"
  if [ "$before" != "$stopped_line" ] || ! cmp -s "$work/live-$2.txt" "$work/live-again.txt"; then
    fail "the screen changed while the simulator was stopped (line $before, then $stopped_line)"
  fi
}
start_reception F3 WX N
stop_and_read 5 early
early=$stopped_line
stop_and_read 18 later
later=$stopped_line
wait_for_text "$menu" 60
grep -q "WX.PCC saved: 24 lines, complete" <<<"$(pane_title)" ||
  fail "the title is \"$(pane_title)\" after the reception, not WX.PCC saved, 24 lines, complete"
overview_agrees "$work/live-early.txt" WX.PCC "$early" live-early ||
  fail "the overview during the reception, after $early lines: $(head -n 1 "$last_check")"
report_overview "during the reception, after $early lines"
overview_agrees "$work/live-later.txt" WX.PCC "$later" live-later ||
  fail "the overview during the reception, after $later lines: $(head -n 1 "$last_check")"
report_overview "during the reception, after $later lines"
# Each screen shows the lines that had come, every one: the later one more of them.
((later > early)) || fail "no lines came between the two moments (lines $early and $later)"
keys F10
wait_for_text "HAVE A GOOD DAY!" 10
echo "ok: the braille overview in tmux at 200 x 60 shows what its rule gives"
