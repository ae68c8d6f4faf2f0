#!/usr/bin/env bash
# Receives built-in test charts from the controller simulator over a real pseudo-terminal,
# with the program running in tmux: to disk with automatic logging, the second picture
# after F8 (negative) and the third after F7 (mirrored as well). Then checks that the
# saved pictures hold exactly the lines the simulator sent, framed as the program frames
# them, and that the simulator's command log is the set-up the program must send.
#
# Usage: sim_receive.sh VIVOGRAPH   (VIVOGRAPH_BUILD_DIR names the build folder)
# Exit status 77 means skipped: tmux or python3 is missing. A vivograph whose --help
# shows no --com1 or --lpt1 fails, as does a build without the simulator.
set -euo pipefail

vivograph=${1:?usage: sim_receive.sh path/to/vivograph}
build=${VIVOGRAPH_BUILD_DIR:-$(cd "$(dirname "$vivograph")" && pwd)}
sim="$build/vivograph-sim"

sim_pid=""
extra_cleanup() { [ -z "$sim_pid" ] || kill "$sim_pid" 2>/dev/null; }
failure_details() {
  echo "--- simulator"; cat "$work/sim.err" || true
  echo "--- command log"; cat "$work/sim.log" || true
}
source "$(dirname "$0")/lib/tmux_session.sh"
require_options --com1 --lpt1
command -v python3 >/dev/null || skip "python3 is not installed"
[ -x "$sim" ] || { echo "no simulator at $sim"; exit 1; }

# A picture begins when its file is made: beside its name, under a fresh name of its own
# (NAME.PCC.xxxxxx), which becomes NAME.PCC with the picture's first line.
picture_begun() { # name seconds
  local i f
  for ((i = 0; i < ${2:-30} * 10; i++)); do
    for f in "$work/$1".*; do [ -e "$f" ] && return 0; done
    sleep 0.1
  done
  fail "no picture $1 begun after ${2:-30} s"
}

# The program reads the simulator's codes from FAXCFG.DAT: PRTYPE 2, GRAPHICS 4, Epson.
"$sim" --write-settings "$work/FAXCFG.DAT"

# Three test charts of 48 lines at 100 times 1200 baud, 4 s apart.
start_simulator_link --speed 100 --picture test --height 48 --gap 4 --pictures 3 \
  --log "$work/sim.log" --record "$work/sent.bin"

start_in_session \
  "cd '$work' && exec '$vivograph' --com1 '$work/com1' --lpt1 '$work/lpt1.out'"

wait_for_text "F2) RECEIVE VIVOGRAPH PICTURES" 30
start_reception F1 WX Y

# The first picture ends and the next file begins; F8 in the gap makes the second one
# negative, F7 in the next gap makes the third one mirrored too.
picture_begun WX1.PCC 60
keys F8
picture_begun WX2.PCC 60
keys F7
picture_begun WX3.PCC 60
sleep 1
keys F10
wait_for_text "F2) RECEIVE VIVOGRAPH PICTURES" 20
keys F10
wait_for_text "HAVE A GOOD DAY!" 10
kill "$sim_pid"
wait "$sim_pid" || true
sim_pid=""

PYTHONPATH="$(dirname "$0")/lib" python3 - "$work" <<'PY' || fail "the saved pictures or the command log are not what was sent"
import sys, os
from settings_block import settings_block

work = sys.argv[1]

def frame(stream, marker, length, reset):
    """The program's framing, for a loop that keeps up."""
    pictures, lines, pos = [], [], 0
    while pos < len(stream):
        m = stream.find(marker, pos)
        r = stream.find(reset, pos)
        if r >= 0 and (m < 0 or r + len(reset) <= m + length):
            pictures.append(lines)
            lines, pos = [], r + len(reset)
            continue
        if m < 0 or m + length > len(stream):
            break
        lines.append(stream[m:m + length])
        pos = m + length
    if lines:
        pictures.append(lines)
    return pictures

settings, _ = settings_block(open(os.path.join(work, "FAXCFG.DAT"), "rb").read())
assert settings[:4] == [2, 2, 2, 4], settings[:4]
newline, reset = settings[4], settings[5]
marker = newline + settings[6 + 4]
length = len(marker) + 640

sent = open(os.path.join(work, "sent.bin"), "rb").read()
expected = frame(sent, marker, length, reset)
assert len(expected) >= 3, "the simulator sent %d pictures" % len(expected)

saved = []
for name in ["WX.PCC", "WX1.PCC", "WX2.PCC"]:
    data = open(os.path.join(work, name), "rb").read()
    header, body = settings_block(data)
    assert header == settings, name + " has another header than FAXCFG.DAT"
    data = data[body:]
    assert len(data) % length == 0, "%s: %d bytes of lines" % (name, len(data))
    saved.append([data[i:i + length] for i in range(0, len(data), length)])

def stored(line):  # the program stores every byte 26 as 24
    return line.replace(b"\x1a", b"\x18")

for i in range(3):
    want = [stored(l) for l in expected[i]]
    assert saved[i] == want, "picture %d: %d lines saved, %d sent; first difference at %s" % (
        i + 1, len(saved[i]), len(want),
        next((k for k, (a, b) in enumerate(zip(saved[i], want)) if a != b), "the end"))
    assert len(saved[i]) == 48, "picture %d has %d lines" % (i + 1, len(saved[i]))
assert not os.path.exists(os.path.join(work, "WX3.PCC")), \
    "WX3.PCC was left though no line came after the station had stopped"
assert [n for n in os.listdir(work) if n.startswith("WX3.PCC")] == [], \
    "the file of the picture that got no line was left behind"

def negative(line):
    return line[:len(marker)] + bytes(255 - b for b in line[len(marker):])

def mirrored(line):
    return line[:len(marker)] + line[len(marker):][::-1]

plain = expected[0]
assert expected[1][-1] == negative(plain[-1]), "the second picture is not negative"
assert expected[2][-1] == mirrored(negative(plain[-1])), "the third picture is not mirrored"

log = [l.split("\t", 2)[2] for l in open(os.path.join(work, "sim.log")).read().splitlines()]
setup = ["*", "**", "^C^C^C", "FAX", "FULLDUP ON", "ECHO OFF", "WIDESHFT ON", "PRTYPE 2",
         "FSPEED 2", "ASPECT 2", "GRAPHICS 4", "PRCON OFF", "PRFAX OFF", "PROUT OFF", "VHF OFF",
         "FAX", "TRANS", "^C^C^C", "FAXNEG ON", "TRANS", "^C^C^C", "LEFTRITE ON", "TRANS",
         "^C^C^C", "RCVE"]
assert log == setup, "command log:\n" + "\n".join(log)
print("ok: 3 pictures of 48 lines saved as sent; command log as the set-up requires")
PY
