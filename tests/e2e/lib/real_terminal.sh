# The steps the real-terminal tests share, sourced by them. A test sets `terminal_name`
# and defines `start_terminal COMMAND...` (which opens a window of 80 x 25 cells running
# the command), then calls run_picture_checks. How the screenshot is compared with the
# picture's dots: `picture_rule` "dark-wins" (the default: a pixel is white only when
# every dot it touches is) or "dots" (the pixel at a dot's centre shows that dot), with
# at most `allowed_differences` dots that differ (default 0).
#
# The program runs under `script`, which passes every byte through unchanged and keeps a
# copy of what the program sent, so that the test can wait for the screens it expects.
# The screenshots are of the X server's whole screen, the window at its top left corner;
# the screen is 1024 x 768 pixels unless the test sets `x_screen` ("1400x900").

vivograph=$(realpath "${1:?usage: $0 path/to/vivograph}")
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
build=${VIVOGRAPH_BUILD_DIR:-$(dirname "$vivograph")}
sim="$build/vivograph-sim"
export LC_ALL=C.UTF-8

skip() {
  echo "SKIPPED ($terminal_name): $*" >&2
  echo "  The pictures in a real $terminal_name were NOT checked." >&2
  exit 77
}
for tool in Xvfb xdotool xwd convert script python3; do
  command -v "$tool" >/dev/null || skip "$tool is not installed (tools/install-dependencies)"
done
# The simulator is part of the build: without it the build is wrong, not the machine.
[ -x "$sim" ] || { echo "FAILED: no simulator at $sim" >&2; exit 1; }

work=$(mktemp -d)
pids=()
cleanup() {
  local p
  # A process a test stopped (SIGSTOP) ends only once it is let go on.
  for ((p = ${#pids[@]} - 1; p >= 0; p--)); do
    kill "${pids[p]}" 2>/dev/null && kill -CONT "${pids[p]}" 2>/dev/null || true
  done
  # A terminal killed while the program runs leaves `script` and the program behind
  # (script waits for its command): they go too, found by the folder they run in.
  for p in $(pgrep -x script || true) $(pgrep -x vivograph || true); do
    [ "$(readlink "/proc/$p/cwd" 2>/dev/null)" = "$work" ] && kill "$p" 2>/dev/null
  done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

fail() {
  echo "FAILED ($terminal_name): $*" >&2
  echo "--- the program's last output, as text" >&2
  tail -c 3000 "$work/out.log" 2>/dev/null | tr -c '[:print:]\n' '.' | tail -n 20 >&2 || true
  [ -n "${last_check:-}" ] && echo "--- last comparison" >&2 && head -n 20 "$last_check" >&2
  exit 1
}

# The X server on a display of its own choosing.
Xvfb -displayfd 3 -screen 0 "${x_screen:-1024x768}x24" -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
pids+=($!)
for ((i = 0; i < 100; i++)); do
  [ -s "$work/display" ] && break
  sleep 0.1
done
[ -s "$work/display" ] || skip "Xvfb does not start: $(tail -n 3 "$work/xvfb.log")"
export DISPLAY=":$(head -n 1 "$work/display")"

# The pictures: SHORT fills 20 of the 24 rows, LONG (40 lines) scrolls the window.
(cd "$work" && "$sim" --write-settings FAXCFG.DAT) || fail "the simulator wrote no settings"
header=$(stat -c %s "$work/FAXCFG.DAT")
python3 "$here/picture_check.py" make "$work/FAXCFG.DAT" "$work/SHORT.PCC" 20 1
python3 "$here/picture_check.py" make "$work/FAXCFG.DAT" "$work/LONG.PCC" 40 2

# Bytes the program wrote after `mark` was taken.
mark() { stat -c %s "$work/out.log" 2>/dev/null || echo 0; }
# Waits until the program has written `text` since `since` (a mark).
wait_for_output() { # text since seconds
  local i
  for ((i = 0; i < ${3:-30} * 10; i++)); do
    tail -c +$(($2 + 1)) "$work/out.log" 2>/dev/null | grep -qaF -- "$1" && return 0
    if ! kill -0 "$terminal_pid" 2>/dev/null; then
      [ -s "$work/out.log" ] || skip "the terminal closed before the program wrote anything"
      fail "the terminal closed while waiting for \"$1\""
    fi
    sleep 0.1
  done
  fail "the program did not write \"$1\" within ${3:-30} s"
}
# Keys go to the focused window as if typed (terminals ignore keys sent to a window).
key() { xdotool windowfocus "$window" 2>/dev/null; xdotool key "$@" 2>/dev/null; }

# From the main menu to a reception to the screen and disk into WX.PCC without automatic
# logging (F2, F3, the name, N), up to the question whether to wait for the picture.
open_reception_to_wx() {
  local m
  m=$(mark)
  key F2
  wait_for_output "F1) RECEIVE TO DISK" "$m" 20
  m=$(mark)
  key F3
  wait_for_output "ENTER THE FILE NAME YOU WISH TO SAVE PICTURES TO" "$m" 20
  m=$(mark)
  xdotool windowfocus "$window" 2>/dev/null
  xdotool type --delay 30 WX 2>/dev/null
  key Return
  wait_for_output "AUTOMATICALLY LOG PICTURES" "$m" 20
  m=$(mark)
  key n
  wait_for_output "WAIT FOR THE NEXT" "$m" 20
}

# Compares screenshots with the plotter's dots until they agree (the terminal may draw a
# moment after the bytes came) or the time is up; the last comparison stays in $1.out.
expect_picture() { # picture what
  local i result
  last_check="$work/check-$2.txt"
  for ((i = 0; i < 20; i++)); do
    xwd -root -silent >"$work/shot.xwd" && convert "xwd:$work/shot.xwd" "$work/shot.ppm" ||
      fail "no screenshot"
    python3 "$here/picture_check.py" check "$work/$1" "$work/shot.ppm" "$cell_width" \
      "$cell_height" "$header" "${picture_rule:-dark-wins}" >"$last_check"
    result=$(head -n 2 "$last_check" | tr '\n' ' ')
    local agree
    agree=$(sed -n 's/^AGREE \([0-9]*\) OF 122880.*/\1/p' "$last_check")
    if [ -n "$agree" ] && ((122880 - agree <= ${allowed_differences:-0})) &&
      grep -q "^BAR ok" "$last_check"; then
      echo "$terminal_name, cells of $cell_width x $cell_height pixels, $2: $result"
      return 0
    fi
    sleep 0.5
  done
  cp "$work/shot.ppm" "${TMPDIR:-/tmp}/vivograph-$terminal_name-$2.ppm" 2>/dev/null || true
  fail "$2: $result (screenshot kept as ${TMPDIR:-/tmp}/vivograph-$terminal_name-$2.ppm)"
}

show_picture() { # name
  local m
  m=$(mark)
  key F5
  wait_for_output "ENTER THE FILE NAME YOU WISH TO DISPLAY" "$m" 20
  m=$(mark)
  xdotool windowfocus "$window" 2>/dev/null
  xdotool type --delay 30 "$1" 2>/dev/null
  key Return
  # The end of the file: " HIT ANY KEY TO CONTINUE " on the status bar (whose blanks a
  # braille picture would draw as empty braille cells).
  wait_for_output "CONTINUE" "$m" 60
}

# The pseudo-terminal the program runs on: the program's own, in this test's folder.
tty_of_program() {
  local pid
  for pid in $(pgrep -f -- "$vivograph" || true); do
    if [ "$(cat "/proc/$pid/comm")" = vivograph ] && [ "$(readlink "/proc/$pid/cwd")" = "$work" ]; then
      readlink "/proc/$pid/fd/0"
      return 0
    fi
  done
  fail "the program's process is not found"
}

# Starts the terminal with the program in it (its arguments as one string for the shell)
# and waits for the main menu; sets `window`, `cell_width` and `cell_height`.
start_program() { # arguments
  cd "$work"
  rm -f "$work/out.log" "$work/in.log"
  start_terminal script -q -f -O "$work/out.log" -I "$work/in.log" -c "'$vivograph' $1"
  terminal_pid=$!
  pids+=("$terminal_pid")
  wait_for_output "F2) RECEIVE VIVOGRAPH PICTURES" 0 60
  window=$(xdotool search --onlyvisible --pid "$terminal_pid" 2>/dev/null | head -n 1 || true)
  [ -n "$window" ] || window=$(xdotool search --onlyvisible --class "$terminal_class" | head -n 1 || true)
  [ -n "$window" ] || fail "no window of $terminal_name"
  # The cell size in pixels, as the terminal answered the program's question (xterm does
  # not, the program then takes the window size the terminal gives the pseudo-terminal).
  local size
  size=$(grep -aoE $'\x1b\\[6;[0-9]+;[0-9]+t' "$work/in.log" | head -n 1 | tr -dc '0-9;' || true)
  cell_height=$(cut -s -d';' -f2 <<<"$size")
  cell_width=$(cut -s -d';' -f3 <<<"$size")
  if [ -z "$size" ]; then
    cell_width=$(python3 -c 'import fcntl, struct, sys, termios
rows, cols, w, h = struct.unpack("HHHH", fcntl.ioctl(sys.stdin, termios.TIOCGWINSZ, bytes(8)))
print(w // cols if cols else 0, h // rows if rows else 0)' <"$(tty_of_program)")
    cell_height=${cell_width#* }
    cell_width=${cell_width% *}
  fi
  ((cell_width > 0 && cell_height > 0)) || fail "no cell size known for $terminal_name"
  if ((cell_width % 8 || cell_height % 8)); then
    echo "note: cells of $cell_width x $cell_height pixels; dots are compared with the" \
      "picture sampled to them by the rule \"${picture_rule:-dark-wins}\", not one to one"
  fi
}

# The program quits with F10 from the main menu; then the terminal is closed, so that the
# next one starts afresh.
quit_program() {
  local m i
  m=$(mark)
  key F10
  wait_for_output "HAVE A GOOD DAY!" "$m" 20
  for ((i = 0; i < 30; i++)); do
    kill -0 "$terminal_pid" 2>/dev/null || break
    sleep 0.1
  done
  kill "$terminal_pid" 2>/dev/null || true
  wait "$terminal_pid" 2>/dev/null || true
}

run_picture_checks() {
  start_program "--simulate ${graphics_option:-}"

  # A picture that fills most of the window, with the status bar's message below it.
  show_picture SHORT.PCC
  expect_picture SHORT.PCC "20 lines, then the status bar message"
  local m
  m=$(mark)
  key space
  wait_for_output "F2) RECEIVE VIVOGRAPH PICTURES" "$m" 20
  # A picture of 40 lines: the window scrolls 17 times.
  show_picture LONG.PCC
  expect_picture LONG.PCC "40 lines, the window scrolled"
  m=$(mark)
  key space
  wait_for_output "F2) RECEIVE VIVOGRAPH PICTURES" "$m" 20
  quit_program
}
