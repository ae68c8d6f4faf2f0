#!/usr/bin/env bash
# The newcomer's demo: `vivograph --simulate` in an empty working folder of its own, in
# tmux at 80 x 25. The keys of the walkthrough: F2 (receive), F3 (to screen and disk), a
# name, N (no automatic logging), Y (wait for the next picture). A whole weather chart
# must arrive within a minute of the last key and be saved as a .PCC file; F10 then
# leaves the program. The simulator is vivograph-sim beside the program, a child process
# apart from the terminal, gone when the program ends: by F10, by a signal (TERM, Ctrl+C,
# hang-up) and when the program is killed. Without vivograph-sim beside it, the program
# says it cannot start the simulator.
#
# Usage: sim_demo.sh VIVOGRAPH
# VIVOGRAPH_README, when set, names the README whose other commands are then run as
# written: the install line into a fresh home, --help, man and the simulator recipe.
# VIVOGRAPH_DEMO_RUN_COMMAND, when set, is run instead of `VIVOGRAPH --simulate` in the
# working folder (for example the README's tools/build-and-run with its options; it is
# given the folder in VIVOGRAPH_WORK_DIR). VIVOGRAPH_DEMO_START_SECONDS bounds the wait for
# the main menu (60 s; more when the command builds the program first).
# Exit status 77 means skipped: there is no tmux. A vivograph whose --help shows no
# --simulate fails.
set -euo pipefail

vivograph=${1:?usage: sim_demo.sh path/to/vivograph}
source "$(dirname "$0")/lib/tmux_session.sh"
require_options --simulate

if [ -n "${VIVOGRAPH_DEMO_RUN_COMMAND:-}" ]; then
  run="cd '$work' && VIVOGRAPH_WORK_DIR='$work' exec $VIVOGRAPH_DEMO_RUN_COMMAND"
else
  run="cd '$work' && exec '$vivograph' --simulate"
fi
start_in_session "$run"

work_real=$(cd "$work" && pwd -P)
# The vivograph-sim processes working in the test's folder.
sim_pids() {
  local p
  for p in /proc/[0-9]*; do
    [ "$(readlink "$p/cwd" 2>/dev/null)" = "$work_real" ] || continue
    [[ "$(readlink "$p/exe" 2>/dev/null)" == */vivograph-sim ]] && echo "${p#/proc/}"
  done
  return 0
}
# The one simulator of the running program, in `simulator`: a child of vivograph from the
# same folder, in a process group of its own, neither reading nor writing the terminal.
check_simulator() {
  local pids parent fd
  pids=$(sim_pids)
  [ "$(wc -w <<<"$pids")" -eq 1 ] || fail "vivograph-sim processes: '$pids'"
  simulator=$pids
  parent=$(awk '{print $4}' "/proc/$simulator/stat")
  [[ "$(readlink "/proc/$parent/exe")" == */vivograph ]] || fail "vivograph-sim is no child of vivograph"
  [ "$(dirname "$(readlink "/proc/$simulator/exe")")" = "$(dirname "$(readlink "/proc/$parent/exe")")" ] ||
    fail "vivograph-sim does not run from vivograph's folder"
  [ "$(awk '{print $5}' "/proc/$simulator/stat")" = "$simulator" ] ||
    fail "vivograph-sim is not in a process group of its own"
  [ "$(readlink "/proc/$simulator/fd/0")" = /dev/null ] || fail "vivograph-sim reads the terminal"
  for fd in 1 2; do
    [[ "$(readlink "/proc/$simulator/fd/$fd")" != /dev/pts/* ]] || fail "vivograph-sim writes to the terminal"
  done
}
failure_details() {
  echo "--- working folder"; ls -la "$work" || true
  echo "--- processes"; ps -eo pid,ppid,pgid,stat,args | grep -E 'vivograph' | grep -v grep || true
}

# The README's command builds the program first, which may take minutes on a small machine.
wait_for_text "F2) RECEIVE VIVOGRAPH PICTURES" "${VIVOGRAPH_DEMO_START_SECONDS:-60}"
check_simulator
[ -f "$work/FAXCFG.DAT" ] || fail "the demo wrote no FAXCFG.DAT"
keys F2
wait_for_text "F3) RECEIVE TO SCREEN AND DISK"
keys F3
wait_for_text "ENTER THE FILE NAME YOU WISH TO SAVE PICTURES TO"
keys W X Enter
wait_for_text "AUTOMATICALLY LOG PICTURES <Y OR NO>"
keys N
wait_for_text "WAIT FOR THE NEXT PICTURE? <Y OR NO>"
keys Y
started=$(date +%s)

# Without automatic logging the reception ends with the picture: the main menu returns.
wait_for_text "F2) RECEIVE VIVOGRAPH PICTURES" 60
took=$(($(date +%s) - started))
[ -f "$work/WX.PCC" ] || fail "no WX.PCC"

# The header is FAXCFG.DAT; then 100 whole lines of the marker and 640 graphics bytes.
header=$(stat -c %s "$work/FAXCFG.DAT")
size=$(stat -c %s "$work/WX.PCC")
[ "$(head -c "$header" "$work/WX.PCC" | cmp - "$work/FAXCFG.DAT" && echo same)" = same ] ||
  fail "WX.PCC does not begin with FAXCFG.DAT"
lines=$(((size - header) / 647))
[ $((size - header)) -eq $((lines * 647)) ] || fail "WX.PCC holds $((size - header)) bytes of lines"
[ "$lines" -eq 100 ] || fail "WX.PCC holds $lines lines, not the whole chart of 100"
[ "$took" -le 60 ] || fail "the chart took $took s"

keys F10
wait_for_text "HAVE A GOOD DAY!" 10
echo "ok: a whole chart of $lines lines saved as WX.PCC, $took s after the last key"
pane_dead() { [ "$(tmux_ display -p -t main '#{pane_dead}')" = 1 ]; }
for ((i = 0; i < 100; i++)); do pane_dead && break; sleep 0.1; done
pane_dead || fail "the program did not end after F10"
# The program waits for its simulator before it ends.
[ ! -e "/proc/$simulator" ] || fail "vivograph-sim is still there after F10"

if [ -z "${VIVOGRAPH_DEMO_RUN_COMMAND:-}" ]; then
  # Every other way out: the signal, and the status the shell learns.
  # tmux does not always learn the status of a program that ends at once, so a shell
  # between them writes it down; it takes no notice of Ctrl+C itself.
  for way in "TERM 143" "C-c 130" "HUP 129" "KILL -"; do
    read -r how status <<<"$way"
    rm -f "$work/status"
    tmux_ respawn-pane -k -t main \
      "cd '$work' && trap : INT && '$vivograph' --simulate; echo \$? >'$work/status.new' && mv '$work/status.new' '$work/status'"
    wait_for_text "F2) RECEIVE VIVOGRAPH PICTURES" 60
    check_simulator
    program=$(awk '{print $4}' "/proc/$simulator/stat")
    if [ "$how" = C-c ]; then keys C-c; else kill "-$how" "$program"; fi
    for ((i = 0; i < 100; i++)); do [ -f "$work/status" ] && break; sleep 0.1; done
    [ -f "$work/status" ] || fail "the program did not end after $how"
    if [ "$how" = KILL ]; then
      # Nobody reaps the simulator but init: it must have ended by itself.
      for ((i = 0; i < 50; i++)); do
        [ -e "/proc/$simulator" ] && [ "$(awk '{print $3}' "/proc/$simulator/stat" 2>/dev/null)" != Z ] || break
        sleep 0.1
      done
    fi
    if [ -e "/proc/$simulator" ] && [ "$(awk '{print $3}' "/proc/$simulator/stat" 2>/dev/null)" != Z ]; then
      fail "vivograph-sim is still running after $how"
    fi
    [ "$how" = KILL ] || [ ! -e "/proc/$simulator" ] || fail "the program did not reap vivograph-sim after $how"
    ended=$(cat "$work/status")
    [ "$status" = - ] || [ "$ended" = "$status" ] || fail "after $how the program ended with $ended, not $status"
  done
  echo "ok: no vivograph-sim left after F10, SIGTERM, Ctrl+C, hang-up and SIGKILL"

  # A program without vivograph-sim beside it, though one is on the PATH.
  alone="$work/alone"
  mkdir -p "$alone"
  cp "$vivograph" "$alone/vivograph"
  ended=0
  (cd "$alone" && PATH="$(dirname "$(readlink -f "$vivograph")"):$PATH" ./vivograph --simulate \
    </dev/null >"$work/alone.out" 2>"$work/alone.err") || ended=$?
  expected="vivograph: cannot start the simulator: cannot run $(cd "$alone" && pwd -P)/vivograph-sim: No such file or directory"
  [ "$ended" -eq 1 ] || fail "without vivograph-sim the program ended with $ended, not 1"
  [ "$(cat "$work/alone.err")" = "$expected" ] || { cat "$work/alone.err"; fail "without vivograph-sim it said the above"; }
  echo "ok: without vivograph-sim beside it: \"$expected\", status 1"
fi
[ -n "${VIVOGRAPH_README:-}" ] || exit 0

# The README's other commands, as written, once the run command has built the program: it
# said where the program is; the install line puts it under ~/.local (here a fresh home),
# after which `vivograph --help`, `man vivograph`, `vivograph schedule` with the installed
# example schedule and the simulator recipe work as written.
source_dir=$(cd "$(dirname "$VIVOGRAPH_README")" && pwd)
for ((i = 0; i < 100; i++)); do
  tmux_ capture-pane -p -J -t main | grep -qF "The program is $source_dir/build-release/vivograph" && break
  sleep 0.1
done
tmux_ capture-pane -p -J -t main | grep -qF "The program is $source_dir/build-release/vivograph" ||
  fail "the run command did not say where the program is"
home="$work/home"
mkdir -p "$home"
# The indented lines of the README's code block that begins with the given line.
readme_block() {
  awk -v first="    $1" '
    $0 == first { on = 1 }
    on && /^    / { print substr($0, 5); next }
    on { exit }' "$VIVOGRAPH_README"
}
install_block=$(readme_block "cmake --install build-release --prefix ~/.local")
[ -n "$install_block" ] || fail "the README has no install line"
recipe=$(readme_block "mkdir -p ~/wx && cd ~/wx")
[ -n "$recipe" ] || fail "the README has no simulator recipe"
(cd "$source_dir" && HOME="$home" PATH="/usr/bin:/bin" bash -e -c "$install_block
  [ \"\$(command -v vivograph)\" = \"\$HOME/.local/bin/vivograph\" ]
  vivograph --help | grep -q -- --simulate
  vivograph-sim --help | grep -q -- --write-settings
  PAGER=cat man vivograph | grep -q 'EXIT STATUS'
  vivograph schedule --station NMF --hours 24 | grep -qF \"(\$HOME/.local/bin/../share/vivograph/SCHEDULE.TOML)\"") >"$work/install.out" 2>&1 ||
  { cat "$work/install.out"; fail "the README's install line and the commands after it"; }

# The simulator recipe, typed line by line into a shell with the installed programs.
tmux_ new-window -t main -n recipe \
  "HOME='$home' PATH='$home/.local/bin:/usr/bin:/bin' LC_ALL=C.UTF-8 bash --norc --noprofile"
tmux_ set-option -t main:recipe remain-on-exit on
rscreen() { tmux_ capture-pane -p -t main:recipe; }
rkeys() { tmux_ send-keys -t main:recipe "$@"; }
rwait() { # text seconds
  local i
  for ((i = 0; i < ${2:-20} * 10; i++)); do
    rscreen | grep -qF -- "$1" && return 0
    sleep 0.1
  done
  echo "--- recipe window"; rscreen
  fail "the recipe: no \"$1\" after ${2:-20} s"
}
rkeys "PS1='READY>'; clear" Enter
while IFS= read -r line; do
  rkeys -l "$line"
  rkeys Enter
  sleep 0.5
  # As a person typing would, the next line waits for the simulator's link.
  if [[ "$line" == *"--link com1"* ]]; then
    for ((i = 0; i < 100; i++)); do [ -L "$home/wx/com1" ] && break; sleep 0.1; done
  fi
done <<<"$recipe"
rwait "F2) RECEIVE VIVOGRAPH PICTURES" 30
[ -f "$home/wx/FAXCFG.DAT" ] || fail "the recipe wrote no FAXCFG.DAT"
rkeys F2
rwait "F7) RECEIVE TO SCREEN"
rkeys F7
rwait "WAIT FOR THE NEXT PICTURE? <Y OR NO>"
rkeys N
# With LOCK the picture in progress comes at once; the window title follows it.
for ((i = 0; i < 300; i++)); do
  title=$(tmux_ display -p -t main:recipe '#{pane_title}')
  [[ "$title" == "VIVOGRAPH - receiving - line "* ]] && [[ "$title" != *" line 0 "* ]] && break
  sleep 0.1
done
[[ "$title" == "VIVOGRAPH - receiving - line "* ]] || fail "the window title says '$title'"
# A braille cell with any dot raised is picture.
picture() { LC_ALL=C.UTF-8 grep -qP '[\x{2801}-\x{28FF}]'; }
for ((i = 0; i < 50; i++)); do rscreen | picture && break; sleep 0.1; done
rscreen | picture || { rscreen; fail "no picture on the screen"; }
# Ctrl+C: the picture goes, the shell learns 130.
rkeys C-c
rwait "READY>" 10
rkeys 'echo EXIT=$?' Enter
rwait "EXIT=" 10
rscreen | grep -q "^EXIT=130$" || { rscreen; fail "Ctrl+C did not end the program with 130"; }
if rscreen | picture || rscreen | grep -qF "1)CLS"; then
  rscreen
  fail "the picture stayed after Ctrl+C"
fi
rkeys 'kill %1; wait; echo SIM-ENDED' Enter
rwait "SIM-ENDED" 10
echo "ok: the README's install line, vivograph --help, man vivograph and the simulator recipe work as written"
