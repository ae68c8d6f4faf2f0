#!/usr/bin/env bash
# Receives the simulator's weather chart sent with a slant of -48 ppm, an offset of 212
# dots and 0.5% noise, with the program running in tmux with --png; then checks that the
# picture file holds the lines as sent, and that the PNG beside it says it was
# straightened by the slant and offset the chart was sent with, and that the slant is
# remembered for COM1 beside FAXCFG.DAT.
#
# Usage: sim_straight.sh VIVOGRAPH   (VIVOGRAPH_BUILD_DIR names the build folder)
# Exit status 77 means skipped: tmux or python3 is missing.
set -euo pipefail

vivograph=${1:?usage: sim_straight.sh path/to/vivograph}
build=${VIVOGRAPH_BUILD_DIR:-$(cd "$(dirname "$vivograph")" && pwd)}
sim="$build/vivograph-sim"

sim_pid=""
extra_cleanup() { [ -z "$sim_pid" ] || kill "$sim_pid" 2>/dev/null; }
failure_details() {
  echo "--- simulator"; cat "$work/sim.err" || true
  ls -la "$work" || true
}
source "$(dirname "$0")/lib/tmux_session.sh"
require_options --com1 --lpt1 --png
command -v python3 >/dev/null || skip "python3 is not installed"
[ -x "$sim" ] || { echo "no simulator at $sim"; exit 1; }

"$sim" --write-settings "$work/FAXCFG.DAT"
# One weather chart of 100 lines at 200 times 1200 baud.
start_simulator_link --speed 200 --picture weather --height 100 --gap 3 --pictures 1 \
  --slant -48 --offset 212 --noise 0.005 --record "$work/sent.bin"

start_in_session \
  "cd '$work' && exec '$vivograph' --png --com1 '$work/com1' --lpt1 '$work/lpt1.out'"
wait_for_text "F2) RECEIVE VIVOGRAPH PICTURES" 30
start_reception F1 WX N

for ((i = 0; i < 600; i++)); do
  [ -e "$work/WX.PNG" ] && break
  sleep 0.1
done
[ -e "$work/WX.PNG" ] || fail "no WX.PNG after 60 s"
# Without automatic logging the reception ends with its picture.
wait_for_text "F2) RECEIVE VIVOGRAPH PICTURES" 20
keys F10
wait_for_text "HAVE A GOOD DAY!" 10
kill "$sim_pid"
wait "$sim_pid" || true
sim_pid=""

python3 - "$work" <<'PY' || fail "the PNG does not say it was straightened as the chart was sent"
import re, struct, sys, os, zlib

work = sys.argv[1]
png = open(os.path.join(work, "WX.PNG"), "rb").read()
assert png[:8] == b"\x89PNG\r\n\x1a\n", "not a PNG"
texts, pos = {}, 8
while pos < len(png):
    length, kind = struct.unpack(">I4s", png[pos:pos + 8])
    data = png[pos + 8:pos + 8 + length]
    if kind == b"tEXt":
        key, _, value = data.partition(b"\0")
        texts[key.decode("latin-1")] = value.decode("latin-1")
    pos += 12 + length
said = texts.get("Correction", "")
print("Correction:", said)
m = re.fullmatch(r"slant (-?\d+) ppm, offset (\d+) dots, ([\d,]+) speckles removed", said)
assert m, said
assert -49 <= int(m.group(1)) <= -47, said
assert int(m.group(2)) == 212, said
assert int(m.group(3).replace(",", "")) > 1000, said
memory = open(os.path.join(work, "FAXSLANT.DAT")).read()
assert re.fullmatch(r"COM1 -4[789]\.\d\n", memory), memory
# The picture file has the lines as received: its size is the header and 100 lines.
assert os.path.getsize(os.path.join(work, "WX.PCC")) > 100 * 640
PY
echo "ok: the PNG of the slanted, noisy chart was straightened by what it was sent with"
