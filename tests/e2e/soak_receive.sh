#!/usr/bin/env bash
# Soak: the controller simulator sends one long picture fast over a real pseudo-terminal
# while the program, running in tmux and receiving to disk and printer, is held up twice:
# by a printer command that reads nothing for a while, and by a justify entry (F9) that
# the user takes seconds to type. Afterwards the picture file and the printer output must
# hold exactly the lines the simulator sent, byte for byte, and the program must have
# gone back to the main menu after the reset codes.
#
# Usage: soak_receive.sh VIVOGRAPH   (VIVOGRAPH_BUILD_DIR names the build folder)
# Settings (environment):
#   SOAK_LINES=2000            picture lines sent
#   SOAK_RATE=100000           bytes a second
#   SOAK_PRINTER_SLEEP=6       seconds the printer command reads nothing after opening
#   SOAK_F9_AT=8 SOAK_F9_SECONDS=3   when the justify entry begins (seconds after the
#                              answer to "WAIT FOR THE NEXT PICTURE?") and how long it
#                              takes; 0 seconds: no entry
#   SOAK_DESTINATION=F5        receive menu key (F5: disk and printer)
#   SOAK_REPORT=FILE           append one line of results to FILE
# Exit status 77 means skipped: a tool the test needs is missing.
set -euo pipefail

vivograph=$(realpath "${1:?usage: soak_receive.sh path/to/vivograph}")
build=$(realpath "${VIVOGRAPH_BUILD_DIR:-$(dirname "$vivograph")}")
sim="$build/vivograph-sim"
lines=${SOAK_LINES:-2000}
rate=${SOAK_RATE:-100000}
printer_sleep=${SOAK_PRINTER_SLEEP:-6}
f9_at=${SOAK_F9_AT:-8}
f9_seconds=${SOAK_F9_SECONDS:-3}
destination=${SOAK_DESTINATION:-F5}

sim_pid=""
extra_cleanup() { [ -z "$sim_pid" ] || kill "$sim_pid" 2>/dev/null; }
failure_details() {
  echo "--- simulator"; cat "$work/sim.err" || true
  [ -z "${SOAK_REPORT:-}" ] || echo "FAILED $failure_message" >>"$SOAK_REPORT"
}
source "$(dirname "$0")/lib/tmux_session.sh"
command -v python3 >/dev/null || skip "python3 is not installed"
[ -x "$sim" ] || { echo "no simulator at $sim"; exit 1; }

"$sim" --write-settings "$work/FAXCFG.DAT"
start_simulator_link --bytes-per-second "$rate" --picture test --height "$lines" \
  --gap 1 --pictures 1 --record "$work/sent.bin"

start_in_session \
  "cd '$work' && exec '$vivograph' --com1 '$work/com1' --lpt1 '|sleep $printer_sleep; exec cat > printed'"

wait_for_text "F2) RECEIVE VIVOGRAPH PICTURES" 30
start_reception "$destination" WX N
start=$(date +%s.%N)

# The justify entry: F9, then the number only after a while.
if [ "$f9_seconds" != 0 ]; then
  sleep "$f9_at"
  keys F9
  sleep "$f9_seconds"
  keys 5 Enter
fi

# Sending takes lines * 647 / rate seconds; the stalls add to it.
limit=$(python3 -c "print(int(60 + $lines * 647 / $rate + $printer_sleep + $f9_seconds))")
wait_for_text "F2) RECEIVE VIVOGRAPH PICTURES" "$limit"
elapsed=$(python3 -c "import time; print('%.1f' % (time.time() - $start))")
keys F10
wait_for_text "HAVE A GOOD DAY!" 10
kill "$sim_pid"
wait "$sim_pid" || true
sim_pid=""

PYTHONPATH="$(dirname "$0")/lib" python3 - "$work" "$lines" "$destination" "$elapsed" "$rate" "${SOAK_REPORT:-}" "$f9_seconds" <<'PY' ||
import sys, os
from settings_block import settings_block

work, lines, destination, elapsed, rate, report, f9 = sys.argv[1:8]
lines = int(lines)
skipped_expected = f9 != "0"

settings, _ = settings_block(open(os.path.join(work, "FAXCFG.DAT"), "rb").read())
marker = settings[4] + settings[6 + 4]
reset = settings[5]
length = len(marker) + 640

def frame(stream):
    """The lines of the first picture as the program frames them: from each marker the
    line's length, up to the reset codes; a line that would reach into them is not one."""
    lines, pos = [], 0
    while True:
        m = stream.find(marker, pos)
        r = stream.find(reset, pos)
        if r >= 0 and (m < 0 or m + length > r):
            return lines, True
        if m < 0 or m + length > len(stream):
            return lines, False
        lines.append(stream[m:m + length])
        pos = m + length

sent = open(os.path.join(work, "sent.bin"), "rb").read()
framed, ended = frame(sent)
assert ended, "the simulator sent no reset codes"
# A justify entry puts the controller in command mode: the lines of that time are never
# sent, and the one in progress is cut short. Without it every line must have been sent.
if not skipped_expected:
    assert len(framed) == lines, "the simulator sent %d whole lines" % len(framed)
expected = b"".join(framed).replace(b"\x1a", b"\x18")

def compare(name, got):
    if got == expected:
        return "%s byte-exact (%d lines)" % (name, len(got) // length)
    diff = next((i for i, (a, b) in enumerate(zip(got, expected)) if a != b), min(len(got), len(expected)))
    raise AssertionError("%s: %d bytes, %d expected; first difference at byte %d (line %d)" % (
        name, len(got), len(expected), diff, diff // length))

results = []
data = open(os.path.join(work, "WX.PCC"), "rb").read()
_, at = settings_block(data)
results.append(compare("WX.PCC", data[at:]))
if destination in ("F2", "F4", "F5", "F6"):
    results.append(compare("printer", open(os.path.join(work, "printed"), "rb").read()))
unread = 0
for note in open(os.path.join(work, "sim.err")).read().splitlines():
    if "bytes nobody read" in note:
        unread = int(note.rsplit(",", 1)[1].split()[0])
line = "ok: %s; %d of %d lines sent%s at %s B/s, received in %s s; %d bytes the line did not take" % (
    "; ".join(results), len(framed), lines,
    " (the others went by during the justify entry)" if skipped_expected else "", rate, elapsed,
    unread)
print(line)
if report:
    open(report, "a").write(line + "\n")
PY
  fail "the saved picture or the printer output differs from what was sent"
