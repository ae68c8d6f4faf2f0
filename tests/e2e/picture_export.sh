#!/usr/bin/env bash
# Pictures out of the program, with the real binary: `vivograph --simulate` in tmux at
# 80 x 25 receives one chart to disk (the demo writes the PNG beside it; the window title
# shows the progress, at the main menu what the reception left, and is put back when the
# next activity begins), main menu F4 exports it again,
# then the command line: `vivograph export` with its exit statuses and messages,
# `vivograph view` refusing a pipe and drawing the whole chart in braille in tmux (which
# has no pixel graphics).
#
# Usage: picture_export.sh VIVOGRAPH
# Exit status 77 means skipped: there is no tmux. A vivograph whose --help shows no
# --simulate fails.
set -euo pipefail

vivograph=$(realpath "${1:?usage: picture_export.sh path/to/vivograph}")
source "$(dirname "$0")/lib/tmux_session.sh"
require_options --simulate
menu="F2) RECEIVE VIVOGRAPH PICTURES"
# Width, height, bit depth and colour type of a PNG, from its IHDR chunk; fails unless the
# file begins with the PNG signature and IHDR.
png_facts() {
  [ "$(head -c 16 "$1" | od -An -tx1 | tr -d ' \n')" = 89504e470d0a1a0a0000000d49484452 ] ||
    return 1
  od -An -tu1 -j16 -N10 "$1" |
    awk '{print $1*16777216+$2*65536+$3*256+$4, $5*16777216+$6*65536+$7*256+$8, $9, $10}'
}

grep -q -- '--png' <<<"$help" || fail "--help says nothing of --png"
grep -q -- 'export FILE.PCC' <<<"$help" || fail "--help says nothing of export"
grep -q -- 'view FILE.PCC' <<<"$help" || fail "--help says nothing of view"

# The window has a title of its own before the program starts.
start_in_session "cd '$work' && printf '\\033]2;BEFORE VIVOGRAPH\\033\\\\' && exec '$vivograph' --simulate"
wait_for_text "$menu" 30

# One chart to disk; the demo writes WX.PNG when WX.PCC is closed. The window title shows
# the progress meanwhile, and what was saved at the main menu.
start_reception F1 WX N
wait_for_title "VIVOGRAPH - receiving WX.PCC - line " 30
wait_for_text "$menu" 60
wait_for_title "VIVOGRAPH - WX.PCC saved: " 5
[[ "$(pane_title)" == *", complete; WX.PNG written" ]] ||
  fail "the window title is \"$(pane_title)\" at the main menu"
[ -s "$work/WX.PCC" ] || fail "no WX.PCC"
[ -s "$work/WX.PNG" ] || fail "no WX.PNG beside WX.PCC"
header=$(stat -c %s "$work/FAXCFG.DAT")
size=$(stat -c %s "$work/WX.PCC")
facts=$(png_facts "$work/WX.PNG") || fail "WX.PNG is no PNG"
read -r width height depth colour <<<"$facts"
[ "$depth $colour" = "1 0" ] || fail "WX.PNG has bit depth $depth, colour type $colour"
# The demo's printer codes give 640 graphics bytes a line; every line is 8 pixel rows.
[ "$width" = 640 ] || fail "WX.PNG is $width pixels wide"
[ $((height % 8)) = 0 ] && [ "$height" -gt 0 ] || fail "WX.PNG is $height pixels high"
cp "$work/WX.PNG" "$work/received.png"

# F4: the same picture exported again from the menu; the window has its own title again.
rm "$work/WX.PNG"
keys F4
wait_for_text "ENTER THE FILE NAME YOU WISH TO EXPORT OR ENTER"
[ "$(pane_title)" = "BEFORE VIVOGRAPH" ] || fail "the window title is \"$(pane_title)\" in F4"
keys W X . P C C Enter
wait_for_text "PICTURE EXPORTED TO WX.PNG ..  HIT ANY KEY TO CONTINUE" 20
cmp -s "$work/WX.PNG" "$work/received.png" || fail "F4 made another PNG than the reception"
keys Space
wait_for_text "$menu" 10
keys F10
wait_for_text "HAVE A GOOD DAY!" 10

# ImageMagick, where installed, reads it as a picture of that size.
if command -v identify >/dev/null; then
  [ "$(identify -format '%w %h' "$work/WX.PNG")" = "$width $height" ] || fail "identify disagrees"
fi

# The command line, without a terminal.
cd "$work"
mkdir out
status=0
out=$("$vivograph" export WX.PCC --output out </dev/null 2>err.txt) || status=$?
[ "$status" = 0 ] || fail "export WX.PCC: status $status, $(cat err.txt)"
[[ "$out" =~ ^WX\.PCC\ -\>\ out/WX\.PNG\ \ ${width}\ x\ ${height},\ $((height / 8))\ lines$ ]] ||
  fail "export said: $out"
cmp -s out/WX.PNG received.png || fail "the command line made another PNG"
status=0
"$vivograph" export NONE.PCC WX.PCC >out.txt 2>err.txt || status=$?
[ "$status" = 1 ] || fail "a missing file gave status $status"
grep -qx "vivograph: NONE.PCC: no such file" err.txt || fail "missing file: $(cat err.txt)"
grep -q "^WX.PCC -> WX.PNG" out.txt || fail "the file after the missing one was not exported"
status=0
"$vivograph" export >/dev/null 2>err.txt || status=$?
[ "$status" = 2 ] || fail "no file named gave status $status"

# view: refused into a pipe, drawn in braille in tmux.
status=0
"$vivograph" view WX.PCC 2>err.txt | cat >/dev/null || status=${PIPESTATUS[0]}
grep -q "vivograph export WX.PCC" err.txt || fail "view into a pipe: $(cat err.txt)"
tmux_ respawn-pane -k -t main "cd '$work' && '$vivograph' view WX.PCC; echo VIEW-STATUS=\$?; sleep 60"
wait_for_text "VIEW-STATUS=0" 20
shown=$(tmux_ capture-pane -p -t main -S -2000)
rows=$(grep -cP '^[\x{2800}-\x{28FF}]{80}$' <<<"$shown" || true)
[ "$rows" -ge 20 ] || fail "view drew $rows rows of braille"
grep -q '⣿' <<<"$shown" || fail "no white paper in the view"
echo "ok: WX.PNG ${width} x ${height} from the reception, F4 and the command line alike; view drew $rows braille rows"
