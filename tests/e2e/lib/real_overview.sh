# The overview in a real terminal window larger than 80 x 25 cells, sourced by the tests
# after lib/real_terminal.sh: the whole picture so far, at its true shape, in the room
# below the screen. What the overview must show comes from its rule, through
# vivograph-overview-expect (the placements the frames can leave, each with its target
# dots); a screenshot sampled at the centre of every target dot must equal one of them,
# and the whole cells around the picture must show the terminal's background.
#
# run_overview_checks shows two saved pictures with F5: one of 20 lines, as wide as the
# room below the screen (or as sixel images can be), and a chart of 100 lines, shrunk to
# three quarters of the room's height; the picture window above is checked as well
# (expect_picture, by `picture_rule` and `allowed_differences`). Then it receives a chart
# from the simulator to the screen and disk, and three times, while lines arrive, stops the
# simulator (SIGSTOP), takes a screenshot of the overview so far and lets it go on; each
# are checked against the first lines of the file received, as many as had come.

expect_tool="$build/vivograph-overview-expect"
[ -x "$expect_tool" ] || { echo "FAILED: no $expect_tool (the build is incomplete)" >&2; exit 1; }
python3 "$here/picture_check.py" make "$work/FAXCFG.DAT" "$work/CHART.PCC" 100 3

# The terminal's size in cells, as the program's pseudo-terminal has it.
terminal_cells() {
  python3 -c 'import fcntl, struct, sys, termios
rows, cols, w, h = struct.unpack("HHHH", fcntl.ioctl(sys.stdin, termios.TIOCGWINSZ, bytes(8)))
print(cols, rows)' <"$(tty_of_program)"
}

screenshot() { # file.ppm
  xwd -root -silent >"$work/shot.xwd" && convert "xwd:$work/shot.xwd" "$1" || fail "no screenshot"
}

# The overview's expected dots for the first `lines` lines of `picture`.
expected_overview() { # picture lines out
  local size
  size=$(terminal_cells)
  "$expect_tool" "$overview_style" $size "$cell_width" "$cell_height" "$work/$1" "$2" >"$3" ||
    fail "vivograph-overview-expect failed on $1"
  grep -q '^PLACEMENT' "$3" || fail "a window of $size cells has no room for an overview of $1"
}

# Compares `shot` with the overview of the first `lines` lines of `picture`; true when
# they agree. The result is in $work/overview-$what.txt.
overview_agrees() { # shot picture lines what
  last_check="$work/overview-$4.txt"
  expected_overview "$2" "$3" "$work/expect-$4.txt"
  python3 "$here/overview_check.py" pixels "$work/expect-$4.txt" "$1" "$cell_width" \
    "$cell_height" "${overview_allowed:-0}" >"$last_check"
}

# Keeps a screenshot that failed for a person to look at, and fails.
overview_failed() { # shot what
  local kept="${TMPDIR:-/tmp}/vivograph-$terminal_name-overview-$2.ppm"
  cp "$1" "$kept" 2>/dev/null || true
  fail "the overview, $2: $(head -n 1 "$last_check") (screenshot kept as $kept)"
}

# A screenshot checked, kept as PNG in $VIVOGRAPH_KEEP_SHOTS (when set) for a person.
keep_shot() { # shot what
  [ -n "${VIVOGRAPH_KEEP_SHOTS:-}" ] || return 0
  mkdir -p "$VIVOGRAPH_KEEP_SHOTS"
  convert "$1" "$VIVOGRAPH_KEEP_SHOTS/$terminal_name-overview-${2// /-}.png" || true
}

report_overview() { # what
  echo "$terminal_name, cells of $cell_width x $cell_height pixels, $1: $(grep -m 1 '^DIFFER' "$last_check");" \
    "$(grep -m 1 ' lines shown as ' "$last_check"); $(grep '^AROUND' "$last_check");" \
    "$(grep -m 1 '^text area' "$last_check")"
}

# A saved picture shown with F5, until its overview agrees (the terminal may draw a
# moment after the bytes came) or the time is up.
expect_overview_of_saved() { # picture lines what
  local i m
  show_picture "$1"
  for ((i = 0; i < 20; i++)); do
    screenshot "$work/shot.ppm"
    overview_agrees "$work/shot.ppm" "$1" "$2" "$3" && break
    sleep 0.5
  done
  ((i < 20)) || overview_failed "$work/shot.ppm" "$3"
  keep_shot "$work/shot.ppm" "$3"
  report_overview "$3"
  # The screen beside it shows the picture as it always did.
  expect_picture "$1" "$3, the screen above the overview"
  m=$(mark)
  key space
  wait_for_output "F2) RECEIVE VIVOGRAPH PICTURES" "$m" 20
}

# The picture line the progress in the window title has reached last.
title_line() {
  grep -aoE $'\x1b\\]2;[^\a]* - line [0-9]+ - ' "$work/out.log" | tail -n 1 |
    sed -E 's/.* - line ([0-9]+) - $/\1/' || true
}
wait_for_line() { # n seconds
  local i line
  for ((i = 0; i < $2 * 10; i++)); do
    line=$(title_line)
    [ -n "$line" ] && ((line >= $1)) && return 0
    sleep 0.1
  done
  fail "the progress did not reach line $1 within $2 s"
}

source "$(dirname "${BASH_SOURCE[0]}")/settle_lines.sh"

# Stops the simulator once the progress reaches line `n`, waits until the lines shown
# stand still and the terminal has drawn them (two screenshots alike), keeps the
# screenshot as $work/live-$what.ppm and the line count in `stopped_line`, and lets the
# simulator go on.
stop_and_shoot() { # n what
  local i before
  wait_for_line "$1" 60
  kill -STOP "$sim_pid"
  settle_lines
  before=$(title_line)
  for ((i = 0; i < 20; i++)); do
    screenshot "$work/live-a.ppm"
    sleep 0.5
    screenshot "$work/live-$2.ppm"
    cmp -s "$work/live-a.ppm" "$work/live-$2.ppm" && break
  done
  stopped_line=$(title_line)
  kill -CONT "$sim_pid"
  ((i < 20)) || fail "the screen did not stand still with the simulator stopped ($2)"
  [ "$before" = "$stopped_line" ] ||
    fail "lines came while the simulator was stopped (line $before, then $stopped_line)"
}


run_overview_checks() {
  local m i
  # A chart of 60 lines at 30 times 1200 baud (a line about every 0.2 s), sent once the
  # program waits for a picture: long enough that the overview shrinks until a line
  # changes only a part of a cell row of it.
  "$sim" --link "$work/com1" --speed 30 --picture weather --height 60 --gap 1 --pictures 1 \
    >"$work/sim.out" 2>"$work/sim.err" &
  sim_pid=$!
  pids+=("$sim_pid")
  for ((i = 0; i < 50; i++)); do [ -L "$work/com1" ] && break; sleep 0.1; done
  [ -L "$work/com1" ] || fail "the simulator made no link"
  start_program "--com1 '$work/com1' --lpt1 '$work/lpt1.out'"

  expect_overview_of_saved SHORT.PCC 20 "20 lines"
  expect_overview_of_saved CHART.PCC 100 "100 lines"

  # A reception to the screen and disk (F2, F3, the name WX, no automatic logging, Y to
  # wait for the picture); without automatic logging the main menu returns after it.
  open_reception_to_wx
  m=$(mark)
  key y
  stop_and_shoot 5 early
  local early=$stopped_line
  stop_and_shoot 18 later
  local later=$stopped_line
  stop_and_shoot 45 late
  local late=$stopped_line
  wait_for_output "F2) RECEIVE VIVOGRAPH PICTURES" "$m" 60
  grep -qa "WX.PCC saved: 60 lines, complete" "$work/out.log" ||
    fail "the reception did not end with WX.PCC saved, 60 lines, complete"
  overview_agrees "$work/live-early.ppm" WX.PCC "$early" live-early ||
    overview_failed "$work/live-early.ppm" live-early
  keep_shot "$work/live-early.ppm" live-early
  report_overview "during the reception, after $early lines"
  overview_agrees "$work/live-later.ppm" WX.PCC "$later" live-later ||
    overview_failed "$work/live-later.ppm" live-later
  keep_shot "$work/live-later.ppm" live-later
  report_overview "during the reception, after $later lines"
  overview_agrees "$work/live-late.ppm" WX.PCC "$late" live-late ||
    overview_failed "$work/live-late.ppm" live-late
  keep_shot "$work/live-late.ppm" live-late
  report_overview "during the reception, after $late lines"
  # Each screen shows the lines that had come, every one: the later one more of them.
  ((later > early)) || fail "no lines came between the two moments (lines $early and $later)"
  ((late > later)) || fail "no lines came between the two moments (lines $later and $late)"
  quit_program
}
