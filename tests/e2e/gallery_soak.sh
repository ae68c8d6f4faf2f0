#!/usr/bin/env bash
# Soak with the gallery beside the program: the controller simulator sends one long picture
# fast (2,000 lines at 100 kB/s) while `vivograph --serve` receives it to disk and printer
# and serves 16 live views of it (one of them never read) and a loop of page requests.
# The picture file and the printer output must hold exactly the lines sent, every read
# live view must have had every line and the end, and every page request an answer.
#
# Usage: gallery_soak.sh VIVOGRAPH   (VIVOGRAPH_BUILD_DIR names the build folder)
# Settings (environment): SOAK_LINES=2000, SOAK_RATE=100000.
# Exit status 77 means skipped: a tool the test needs is missing.
set -euo pipefail

vivograph=$(realpath "${1:?usage: gallery_soak.sh path/to/vivograph}")
build=$(realpath "${VIVOGRAPH_BUILD_DIR:-$(dirname "$vivograph")}")
sim="$build/vivograph-sim"
lines=${SOAK_LINES:-2000}
rate=${SOAK_RATE:-100000}

sim_pid=""
load_pid=""
extra_cleanup() {
  [ -z "$sim_pid" ] || kill "$sim_pid" 2>/dev/null
  [ -z "$load_pid" ] || kill "$load_pid" 2>/dev/null
}
failure_details() { echo "--- load"; cat "$work/load.txt" 2>/dev/null || true; }
source "$(dirname "$0")/lib/tmux_session.sh"
command -v python3 >/dev/null || skip "python3 is not installed"
require_options --serve
port=$(python3 -c "import socket; s = socket.socket(); s.bind(('127.0.0.1', 0)); print(s.getsockname()[1])")

"$sim" --write-settings "$work/FAXCFG.DAT"
start_simulator_link --bytes-per-second "$rate" --picture test --height "$lines" \
  --gap 1 --pictures 1 --record "$work/sent.bin"
start_in_session "cd '$work' && exec '$vivograph' --com1 '$work/com1' --lpt1 '|cat > printed' --serve 127.0.0.1:$port"
wait_for_text "F2) RECEIVE VIVOGRAPH PICTURES" 30
python3 "$(dirname "$0")/gallery_load.py" "$port" WX.PCC 16 "$work/load.txt" &
load_pid=$!
start_reception F5 WX N

limit=$(python3 -c "print(int(60 + $lines * 647 / $rate))")
wait_for_text "F2) RECEIVE VIVOGRAPH PICTURES" "$limit"
wait "$load_pid" || fail "the load on the gallery failed"
load_pid=""
keys F10
wait_for_text "HAVE A GOOD DAY!" 10
kill "$sim_pid"
wait "$sim_pid" || true
sim_pid=""
cat "$work/load.txt"

PYTHONPATH="$(dirname "$0")/lib" python3 - "$work" "$lines" <<'PY' || fail "the saved picture, the printer output or the gallery's answers are wrong"
import sys, os, re
from settings_block import settings_block

work, lines = sys.argv[1], int(sys.argv[2])
settings, _ = settings_block(open(os.path.join(work, "FAXCFG.DAT"), "rb").read())
marker = settings[4] + settings[6 + 4]
reset = settings[5]
length = len(marker) + 640
sent = open(os.path.join(work, "sent.bin"), "rb").read()
framed, pos = [], 0
while True:
    m, r = sent.find(marker, pos), sent.find(reset, pos)
    if r >= 0 and (m < 0 or m + length > r):
        break
    assert m >= 0, "the simulator sent no reset codes"
    framed.append(sent[m:m + length])
    pos = m + length
assert len(framed) == lines, "the simulator sent %d whole lines" % len(framed)
expected = b"".join(framed).replace(b"\x1a", b"\x18")
data = open(os.path.join(work, "WX.PCC"), "rb").read()
assert data[settings_block(data)[1]:] == expected, "WX.PCC differs from the lines sent"
assert open(os.path.join(work, "printed"), "rb").read() == expected, "the printer output differs"
load = open(os.path.join(work, "load.txt")).read()
assert load.startswith("streams [(%d, True)];" % lines), "the live views saw " + load
assert ", 0 failed," in load, "page requests failed: " + load
print("ok: WX.PCC and printer byte-exact (%d lines) beside 16 live views; %s" % (lines, load.strip()))
PY
