#!/usr/bin/env bash
# An unattended station, with the real binary, a real Hamlib daemon and the simulator:
# `vivograph --station NMF --rig 2:127.0.0.1:PORT --follow WANTED.TOML` in tmux
# at 80 x 25, its wall clock started at 0322:40 UTC on a Monday by faketime (the clock
# then runs at its real pace). Three wanted slots, at 0324, 0325 and 0326 on three
# frequencies: a minute before each, the dial of rigctld's dummy radio (rigctld -m 1 on
# 127.0.0.1) must read the assigned frequency minus 1.9 kHz, read back with `rigctl -m 2`.
# rigctld is stopped before the second: the failure is in FOLLOW.LOG, the pictures keep
# coming, and the third slot tunes again. Every picture received has its sidecar, with
# the caption of the slot it began in.
#
# The simulator runs on its own link, its pictures a minute apart.
#
# Usage: schedule_follow.sh VIVOGRAPH
# Exit status 77 means skipped: no tmux, faketime, rigctld or rigctl on this machine.
set -euo pipefail

vivograph=$(realpath "${1:?usage: schedule_follow.sh path/to/vivograph}")
source "$(dirname "$0")/lib/tmux_session.sh"
require_options --station --rig --follow
sim="${VIVOGRAPH_BUILD_DIR:-$(dirname "$vivograph")}/vivograph-sim"
[ -x "$sim" ] || { echo "FAILED: no simulator at $sim"; exit 1; }
for tool in faketime rigctld rigctl python3; do
  command -v "$tool" >/dev/null || skip "$tool is not installed (tools/install-dependencies)"
done

port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
rigctld_pid=
start_rigctld() {
  rigctld -m 1 -T 127.0.0.1 -t "$port" >>"$work/rigctld.log" 2>&1 &
  rigctld_pid=$!
  local i
  for ((i = 0; i < 50; i++)); do
    rigctl -m 2 -r "127.0.0.1:$port" f >/dev/null 2>&1 && return 0
    sleep 0.1
  done
  fail "rigctld did not start on port $port"
}
stop_rigctld() { kill "$rigctld_pid" 2>/dev/null || true; wait "$rigctld_pid" 2>/dev/null || true; }
sim_pid=
extra_cleanup() {
  stop_rigctld
  [ -z "$sim_pid" ] || kill "$sim_pid" 2>/dev/null || true
}
failure_details() {
  echo "--- FOLLOW.LOG"; cat "$work/FOLLOW.LOG" 2>/dev/null || true
  echo "--- working folder"; ls -la "$work" || true
}
dial() { rigctl -m 2 -r "127.0.0.1:$port" f 2>/dev/null | head -n 1; }
# Waits until the dummy radio's dial reads `hertz`.
wait_for_dial() { # hertz seconds
  local i
  for ((i = 0; i < $2 * 10; i++)); do
    [ "$(dial)" = "$1" ] && return 0
    sleep 0.1
  done
  fail "the dial reads $(dial), not $1, after $2 s"
}

cat >"$work/SCHEDULE.TOML" <<'TOML'
[[station]]
call = "NMF"
place = "Boston, Massachusetts, U.S.A."
frequencies_khz = [6340.5, 9110, 12750]
slots = [
  { time = "0324", contents = "FIRST CHART", valid = "00" },
  { time = "0325", contents = "SECOND CHART", valid = "00" },
  { time = "0326", contents = "THIRD CHART", valid = "00" },
]
TOML
cat >"$work/WANTED.TOML" <<'TOML'
follow = [
  { station = "NMF", time = "0324", frequency_khz = 9110 },
  { station = "NMF", contents = "second", frequency_khz = 6340.5 },
  { station = "NMF", time = "0326", frequency_khz = 12750 },
]
TOML

start_rigctld
rigctl -m 2 -r "127.0.0.1:$port" F 7000000 >/dev/null
# Short pictures (10 lines, about 2 s) a minute apart, so that none is coming in at the
# moments the radio is tuned (a wanted slot during a picture for another one is passed
# over, which the scenario tests show).
(cd "$work" && "$sim" --write-settings FAXCFG.DAT) || fail "the simulator wrote no settings"
start_simulator_link --speed 25 --height 10 --gap 55
start_in_session "cd '$work' && export TZ=UTC FAKETIME_DONT_FAKE_MONOTONIC=1 &&
  export ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}verify_asan_link_order=0 &&
  exec faketime -f '@2026-12-21 03:22:40' '$vivograph' --com1 '$work/com1' --png \
    --station NMF --rig 2:127.0.0.1:$port --follow WANTED.TOML"
wait_for_text "F2) RECEIVE VIVOGRAPH PICTURES" 30
start_reception F1 WX Y

# 0323:00, a minute before the first wanted slot: 9110 - 1.9 kHz.
wait_for_dial 9108100 30
grep -q "^0323Z TUNED TO 9108.1 KHZ USB FOR NMF 0324 FIRST CHART, VALID 00Z ON 9110 KHZ$" \
  "$work/FOLLOW.LOG" || fail "FOLLOW.LOG does not tell the first tuning"
echo "0323Z: the dial reads $(dial)"

# rigctld goes away; at 0324:00 the tuning for the second slot fails and is told.
stop_rigctld
for ((i = 0; i < 700; i++)); do
  grep -q "CANNOT TUNE THE RADIO 2:127.0.0.1:$port TO 6338.6 KHZ USB: NO ANSWER IN TIME. TRIED AGAIN AT THE NEXT SLOT" \
    "$work/FOLLOW.LOG" 2>/dev/null && break
  sleep 0.1
done
((i < 700)) || fail "no failure of the radio in FOLLOW.LOG"
echo "0324Z: $(tail -n 1 "$work/FOLLOW.LOG")"
pictures_then=$(ls "$work" | grep -c '^WX[0-9]*\.PCC$' || true)
(( pictures_then >= 1 )) || fail "no picture came before the radio failed"

# rigctld is back; at 0325:00 the third slot's frequency is set.
start_rigctld
wait_for_dial 12748100 75
echo "0325Z: the dial reads $(dial)"
pictures_now=$(ls "$work" | grep -c '^WX[0-9]*\.PCC$' || true)
((pictures_now > pictures_then)) || fail "no picture came after the radio failed ($pictures_now)"
keys F10
wait_for_text "F2) RECEIVE VIVOGRAPH PICTURES" 20
keys F10
wait_for_text "HAVE A GOOD DAY!" 10

# Every picture has its sidecar with the caption of a slot, and its PNG the same Title.
python3 - "$work" <<'PY' || fail "the sidecars and PNG texts do not name the pictures"
import glob, json, os, struct, sys
work = sys.argv[1]
pictures = sorted(glob.glob(os.path.join(work, "WX*.PCC")))
assert len(pictures) >= 2, pictures
for picture in pictures:
    stem = picture[:-4]
    side = json.load(open(stem + ".json"))
    assert side["source"] == os.path.basename(picture), side
    assert side["caption"].startswith("NMF 032") and side["caption"].endswith(", VALID 00Z"), side
    assert side["station"]["call"] == "NMF" and side["lines"] > 0, side
    png = open(stem + ".PNG", "rb").read()
    texts, at = {}, 8
    while at < len(png):
        length, kind = struct.unpack(">I4s", png[at:at + 8])
        if kind == b"tEXt":
            key, _, value = png[at + 8:at + 8 + length].partition(b"\0")
            texts[key.decode()] = value.decode("latin-1")
        at += 12 + length
    assert texts.get("Title") == side["caption"], (texts, side["caption"])
    print(os.path.basename(picture), side["caption"], side["start_utc"], side["frequency_khz"])
PY
echo "passed: the radio followed the schedule through a stopped rigctld"
