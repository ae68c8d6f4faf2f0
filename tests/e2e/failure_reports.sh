#!/usr/bin/env bash
# What the screen says when the controller does not answer or goes away, with the program
# in tmux and the controller simulator on a pseudo-terminal:
#  - a silent controller (vivograph-sim --silent): the wake-up's message and a sentence
#    naming the device within 4 s of the wake-up, then the main menu;
#  - the controller gone in the middle of a picture on the screen: after 20 retries the
#    picture rows are what they were at the first report, the window title says what is
#    wrong, and once the controller is back behind the same link the title is the
#    reception's progress again.
#
# Usage: failure_reports.sh VIVOGRAPH   (VIVOGRAPH_BUILD_DIR names the build folder)
# Exit status 77 means skipped: tmux is missing.
set -euo pipefail

vivograph=$(realpath "${1:?usage: failure_reports.sh path/to/vivograph}")
build=${VIVOGRAPH_BUILD_DIR:-$(cd "$(dirname "$vivograph")" && pwd)}
sim="$build/vivograph-sim"

sim_pid=""
stop_simulator() {
  [ -z "$sim_pid" ] && return 0
  kill "$sim_pid" 2>/dev/null || true
  wait "$sim_pid" 2>/dev/null || true
  sim_pid=""
}
extra_cleanup() { stop_simulator; }
failure_details() {
  echo "--- window title: $(pane_title)"
  echo "--- simulator"; cat "$work/sim.err" || true
}
source "$(dirname "$0")/lib/tmux_session.sh"
require_options --com1
[ -x "$sim" ] || { echo "no simulator at $sim"; exit 1; }
"$sim" --help | grep -q -- --silent || fail "vivograph-sim --help shows no --silent option"
"$sim" --write-settings "$work/FAXCFG.DAT"
# The screen with the blank braille cells over a picture read as blanks.
plain_screen() { screen | sed 's/\xe2\xa0\x80/ /g'; }
wait_for_plain_text() { # text seconds
  shows_within plain_screen "$1" "$2" || fail "no \"$1\" on the screen after $2 s"
}

# --- a controller that is off ------------------------------------------------------------
start_simulator_link --silent --log "$work/sim.log"
started=$(date +%s%3N)
start_in_session "cd '$work' && exec '$vivograph' --com1 '$work/com1'"
# The title screen's 3 s, the wake-up's 3 s and one more second for an answer.
wait_for_text "ERROR:INCORRECT COM PORT OR PK - 232 NOT ON" 15
took=$(( $(date +%s%3N) - started ))
screen | tr "\n" " " | grep -qF "NO ANSWER FROM THE PK-232 ON $work/com1: IS IT ON, AND IS THIS ITS PORT?" ||
  fail "the report does not name the device $work/com1"
(( took < 10000 )) || fail "the silent controller was reported after $took ms"
grep -qF '*' "$work/sim.log" || fail "the simulator never got the wake-up"
wait_for_text "F2) RECEIVE VIVOGRAPH PICTURES" 10
keys F10
wait_for_text "HAVE A GOOD DAY!" 10
stop_simulator
echo "a silent controller: reported $took ms after the start, naming $work/com1"

# --- a controller gone in the middle of a picture -----------------------------------------
tmux_ kill-server 2>/dev/null || true
start_simulator_link --speed 20 --picture test --height 200 --gap 1
start_in_session "cd '$work' && exec '$vivograph' --com1 '$work/com1'"
wait_for_text "F2) RECEIVE VIVOGRAPH PICTURES" 30
keys F2
wait_for_text "F7) RECEIVE TO SCREEN"
keys F7
wait_for_text "WAIT FOR THE NEXT PICTURE? <Y OR NO>"
keys N
wait_for_title "- line 30 -" 60
stop_simulator
wait_for_plain_text "ESC GIVES UP" 10
first=$(screen | sed -n 1,22p)
first_at=$(date +%s)
wait_for_title "CANNOT READ FROM $work/com1: DEVICE DISCONNECTED" 5 ||
  fail "the window title is \"$(pane_title)\" while the controller is gone"
# Twenty retries, two seconds each.
sleep 41
later=$(screen | sed -n 1,22p)
[ "$later" = "$first" ] || {
  diff <(echo "$first") <(echo "$later") | head -20
  fail "the picture rows changed during $(( $(date +%s) - first_at )) s of retries"
}
plain_screen | grep -qF "ESC GIVES UP" || fail "the report went while the controller was still gone"
# The controller back behind the same link: the next retry opens it.
start_simulator_link --speed 20 --picture test --height 200 --gap 1
wait_for_title "VIVOGRAPH - receiving - line" 10
keys F10
wait_for_text "F2) RECEIVE VIVOGRAPH PICTURES" 20
keys F10
wait_for_text "HAVE A GOOD DAY!" 10
echo "the controller gone: the picture rows unchanged after 20 retries, the title back once it returned"
