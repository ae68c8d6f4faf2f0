#!/usr/bin/env bash
# The newcomer's demo: `vivograph --simulate` in an empty working folder of its own, in
# tmux at 80 x 25. The keys of the walkthrough: F2 (receive), F3 (to screen and disk), a
# name, N (no automatic logging), Y (wait for the next picture). A whole weather chart
# must arrive within a minute of the last key and be saved as a .PCC file; F10 then
# leaves the program.
#
# Usage: sim_demo.sh VIVOGRAPH
# VIVOGRAPH_DEMO_RUN_COMMAND, when set, is run instead of `VIVOGRAPH --simulate` in the
# working folder (for example the README's tools/build-and-run with its options; it is
# given the folder in VIVOGRAPH_WORK_DIR). VIVOGRAPH_DEMO_START_SECONDS bounds the wait for
# the main menu (60 s; more when the command builds the program first).
# Exit status 77 means skipped: this vivograph has no --simulate yet.
set -euo pipefail

vivograph=${1:?usage: sim_demo.sh path/to/vivograph}
skip() { echo "skipped: $*"; exit 77; }
help=$("$vivograph" --help 2>&1 || true)
grep -q -- '--simulate' <<<"$help" || skip "vivograph --help shows no --simulate option yet"
command -v tmux >/dev/null || skip "tmux is not installed"

work=$(mktemp -d)
socket="vivograph-demo-$$"
cleanup() {
  tmux -L "$socket" kill-server 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

screen() { tmux -L "$socket" capture-pane -p -t main; }
fail() {
  echo "FAILED: $*"
  echo "--- screen"; screen || true
  echo "--- working folder"; ls -la "$work" || true
  exit 1
}
wait_for_text() { # text seconds
  local i
  for ((i = 0; i < ${2:-20} * 10; i++)); do
    screen | grep -qF -- "$1" && return 0
    sleep 0.1
  done
  fail "no \"$1\" on the screen after ${2:-20} s"
}
keys() { tmux -L "$socket" send-keys -t main "$@"; }

if [ -n "${VIVOGRAPH_DEMO_RUN_COMMAND:-}" ]; then
  run="cd '$work' && VIVOGRAPH_WORK_DIR='$work' exec $VIVOGRAPH_DEMO_RUN_COMMAND"
else
  run="cd '$work' && exec '$vivograph' --simulate"
fi
tmux -L "$socket" -f /dev/null new-session -d -s main -x 80 -y 25
tmux -L "$socket" set-option -t main remain-on-exit on
tmux -L "$socket" respawn-pane -k -t main "$run"

# The README's command builds the program first, which may take minutes on a small machine.
wait_for_text "F2) RECEIVE VIVOGRAPH PICTURES" "${VIVOGRAPH_DEMO_START_SECONDS:-60}"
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
