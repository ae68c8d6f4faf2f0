#!/usr/bin/env bash
# Saved pictures in the real terminal: `vivograph --simulate` in tmux at 80 x 25 in an
# empty working folder receives one chart to disk only (F2, F1, the name WX, N to
# automatic logging, Y to wait for the next picture). Then F5 plays WX.PCC onto the
# screen: the picture comes out in braille over the picture rows, the status bar says
# " HIT ANY KEY TO CONTINUE " at the end of the file, and a key gives the main menu back.
# Then F3 prints it: " PICTURE COMPLETE ..  HIT ANY KEY TO CONTINUE " and the LPT1 file
# PRINTER.PRN holds the picture file's lines byte for byte (the file without its header,
# which is FAXCFG.DAT). F10 leaves the program.
#
# Usage: saved_pictures.sh VIVOGRAPH
# Exit status 77 means skipped: there is no tmux. A vivograph whose --help shows no
# --simulate fails.
set -euo pipefail

vivograph=$(realpath "${1:?usage: saved_pictures.sh path/to/vivograph}")
source "$(dirname "$0")/lib/tmux_session.sh"
require_options --simulate
# Waits until row 25, the status bar, holds exactly `text` between blocks. Over a
# picture a blank of the bar lets the picture show through: the dark band below the
# picture window, the empty braille cell U+2800, which looks like a blank.
wait_for_bar() { # text [seconds]
  local i bar
  for ((i = 0; i < ${2:-20} * 10; i++)); do
    bar=$(row 25)
    bar=${bar//$'\u2800'/ }
    [[ "$bar" =~ ^█*(.*[^█])█*$ ]] && [ "${BASH_REMATCH[1]}" = "$1" ] && return 0
    sleep 0.1
  done
  fail "the status bar does not say \"$1\" after ${2:-20} s"
}
menu="F2) RECEIVE VIVOGRAPH PICTURES"
# Braille cells (U+2800..U+28FF) on each of the rows given.
braille_counts() {
  local r line
  for r in "$@"; do
    line=$(row "$r")
    { grep -oP '[\x{2800}-\x{28FF}]' <<<"$line" || true; } | wc -l
  done
}
# A picture row as the user sees it: the terminal may keep a blank where the picture has
# an empty braille cell (a line the scroll brought in), and both look like dark paper.
# tmux leaves out the blanks at the end of a row.
picture_row() {
  local line
  line=$(row "$1")
  line=${line// /$'\u2800'}
  while ((${#line} < 80)); do line+=$'\u2800'; done
  echo "$line"
}

start_in_session "cd '$work' && exec '$vivograph' --simulate"

wait_for_text "$menu" 30
[ -f "$work/FAXCFG.DAT" ] || fail "the demo wrote no FAXCFG.DAT"

# Receive one chart to disk only, so that whatever picture the screen shows later comes
# from the saved file.
start_reception F1 WX N
# Without automatic logging the reception ends with the picture: the main menu returns.
wait_for_text "$menu" 60
[ -s "$work/WX.PCC" ] || fail "no WX.PCC"
header=$(stat -c %s "$work/FAXCFG.DAT")
size=$(stat -c %s "$work/WX.PCC")
cmp -s <(head -c "$header" "$work/WX.PCC") "$work/FAXCFG.DAT" ||
  fail "WX.PCC does not begin with FAXCFG.DAT"
[ "$size" -gt "$header" ] || fail "WX.PCC holds no picture lines"
[ -z "$(braille_counts 3 12 20 | tr -d '0\n')" ] || fail "braille on the main menu"

# F5: the picture onto the screen.
keys F5
wait_for_text "ENTER THE FILE NAME YOU WISH TO DISPLAY OR ENTER"
keys W X . P C C Enter
wait_for_bar " HIT ANY KEY TO CONTINUE " 20
# The whole picture window is braille, and it shows a picture: many different cells,
# light paper and dark lines.
picture=$(for r in $(seq 1 24); do picture_row "$r"; done)
counts=$(for r in $(seq 1 24); do
  { picture_row "$r" | grep -oP '[\x{2800}-\x{28FF}]' || true; } | wc -l
done)
[ "$(grep -cx 80 <<<"$counts")" -eq 24 ] ||
  fail "the picture rows are not all braille: $(tr '\n' ' ' <<<"$counts")"
kinds=$(grep -oP '[\x{2800}-\x{28FF}]' <<<"$picture" | sort -u | wc -l)
[ "$kinds" -ge 16 ] || fail "the picture shows only $kinds kinds of braille cell"
grep -q '⣿' <<<"$picture" || fail "no white paper in the picture"
[ "$(grep -oP '[\x{2800}-\x{28FE}]' <<<"$picture" | wc -l)" -ge 200 ] || fail "hardly any dark dots in the picture"
keys Space
wait_for_text "$menu" 10
[ -z "$(braille_counts 3 12 20 | tr -d '0\n')" ] || fail "the picture is still on the main menu"

# F3: the picture to the printer, the LPT1 file.
[ ! -s "$work/PRINTER.PRN" ] || fail "PRINTER.PRN was written before the print"
keys F3
wait_for_text "ENTER THE FILE NAME YOU WISH TO PRINT OR ENTER"
keys W X . P C C Enter
wait_for_bar " PICTURE COMPLETE ..  HIT ANY KEY TO CONTINUE " 20
[ -f "$work/PRINTER.PRN" ] || fail "nothing was printed"
cmp <(tail -c +$((header + 1)) "$work/WX.PCC") "$work/PRINTER.PRN" ||
  fail "PRINTER.PRN is not the body of WX.PCC ($(stat -c %s "$work/PRINTER.PRN") bytes, body $((size - header)))"
keys Space
wait_for_text "$menu" 10

keys F10
wait_for_text "HAVE A GOOD DAY!" 10
echo "ok: WX.PCC ($((size - header)) bytes of lines) displayed in braille and printed byte for byte"
