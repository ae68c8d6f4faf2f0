#!/usr/bin/env bash
# The real program in tmux (80 x 25) in an empty folder: the title screen, the main menu
# at its rows and columns with its status bar, the F4 export prompt (by its key and by
# Esc 4, left with an empty entry),
# the farewell on F10 (by its key and by Esc 0), the terminal given back as it was, no
# settings file written; then the terminal given back, the screen cleared and 128 + the
# signal as the status after SIGTERM and Ctrl+C, and the terminal given back after a crash.
set -euo pipefail
binary=$(realpath "$1")
export LC_ALL=C.UTF-8
work=$(mktemp -d)
socket="vivograph-e2e-$$"
tmux_() { tmux -u -L "$socket" -f /dev/null "$@"; }
cleanup() {
  tmux_ kill-server 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

fail() {
  echo "FAILED: $*" >&2
  echo "--- screen ---" >&2
  tmux_ capture-pane -p -t e2e >&2 || true
  exit 1
}
screen() { tmux_ capture-pane -p -t e2e; }
row() { screen | sed -n "${1}p"; }
# Text of the given length at row, column (1-based), characters not bytes.
text_at() {
  local line
  line=$(row "$1")
  line="$line$(printf '%*s' 80 '')"
  printf '%s' "${line:$(($2 - 1)):$3}"
}
expect_at() {
  local got
  got=$(text_at "$1" "$2" "${#3}")
  [ "$got" = "$3" ] || fail "row $1 column $2: expected '$3', got '$got'"
}
wait_for() {
  local pattern=$1 seconds=${2:-10} i
  for ((i = 0; i < seconds * 10; i++)); do
    screen | grep -qF -- "$pattern" && return 0
    sleep 0.1
  done
  fail "waiting for '$pattern'"
}
# The process whose parent is $1 (the program started by the pane's shell).
child_of() {
  local stat fields
  for stat in /proc/[0-9]*/stat; do
    read -r -a fields <"$stat" 2>/dev/null || continue
    [ "${fields[3]}" = "$1" ] && { echo "${fields[0]}"; return; }
  done
}
blocks() { local n=$1 s=""; for ((k = 0; k < n; k++)); do s+="█"; done; printf '%s' "$s"; }
bar() {
  # 80 full blocks with the text over the middle, from column (80 - length) / 2 rounded
  # half to even.
  local text=$1 length=${#1} start
  start=$(python3 -c "print(round((80 - $length) / 2))")
  printf '%s%s%s' "$(blocks $((start - 1)))" "$text" "$(blocks $((80 - start + 1 - length)))"
}

tmux_ new-session -d -s e2e -x 80 -y 25 -c "$work" "bash --norc --noprofile"
tmux_ send-keys -t e2e "PS1='$ '; ulimit -c 0; cd '$work'; clear" Enter
sleep 0.3

start_program() {
  tmux_ send-keys -t e2e "saved=\$(stty -g); '$binary' --com1 '$work/no-such-port'; echo EXIT=\$?; [ \"\$(stty -g)\" = \"\$saved\" ] && echo TTY-RESTORED" Enter
}
expect_main_menu() {
  wait_for " ENTER THE FUNCTION OF YOUR CHOICE " 15
  expect_at 1 1 "$(bar " VIVOGRAPH - WEATHER FAX PICTURES FROM THE PK-232 ")"
  expect_at 8 22 "F1) SET PAKRATT 232 PARAMETERS"
  expect_at 10 22 "F2) RECEIVE VIVOGRAPH PICTURES"
  expect_at 12 22 "F3) PRINT SAVED FAX PICTURES"
  expect_at 14 22 "F4) EXPORT SAVED PICTURES"
  expect_at 16 22 "F5) DISPLAY SAVED PICTURES TO THE SCREEN"
  expect_at 18 22 "F6) SET PRINTER PARAMETERS"
  expect_at 20 21 "F10) RETURN TO DOS "
  expect_at 25 1 "$(bar " ENTER THE FUNCTION OF YOUR CHOICE ")"
  for r in 2 3 4 5 6 7 9 11 13 15 17 19 21 22 23 24; do
    [ -z "$(row $r | tr -d ' ')" ] || fail "row $r of the main menu is not empty"
  done
}
expect_f4_prompt() {
  local prompt=" ENTER THE FILE NAME YOU WISH TO EXPORT OR ENTER \`*' FOR DIRECTORY "
  wait_for "$prompt" 5
  expect_at 25 1 "$(bar "$prompt")"
  expect_at 15 40 "? "
  [ -z "$(row 8 | tr -d ' ')" ] || fail "the F4 prompt is not on a cleared screen"
  tmux_ send-keys -t e2e Enter
}
expect_farewell() {
  wait_for "TTY-RESTORED" 10
  expect_at 15 20 " HAVE A GOOD DAY!"
  screen | grep -q "^EXIT=0$" || fail "the program did not end with status 0"
  [ "$(tmux_ display -p -t e2e '#{cursor_flag}')" = 1 ] || fail "the cursor is still hidden"
  [ "$(tmux_ display -p -t e2e '#{alternate_on}')" = 0 ] || fail "the alternate screen is still on"
}

# Run 1: function keys by name.
start_program
wait_for "VERSION 1.1  08/08/90" 10
expect_at 10 28 "VERSION 1.1  08/08/90 "
expect_at 1 1 "$(bar " VIVOGRAPH - WEATHER FAX PICTURES FROM THE PK-232 ")"
# The missing port: the wake-up message on the status bar, the device (its whole path, on
# two rows if need be) and the cause on the rows above it (not called a time-out), then the
# main menu.
wait_for " ERROR:INCORRECT COM PORT OR PK - 232 NOT ON " 10
expect_at 25 1 "$(bar " ERROR:INCORRECT COM PORT OR PK - 232 NOT ON ")"
sentence="$(row 23 | sed 's/ *$//') $(row 24 | sed 's/ *$//')"
sentence=${sentence# }
[[ "$sentence" == "CANNOT OPEN $work/no-such-port: NOT FOUND. GIVE THE PORT WITH --com1" ]] ||
  fail "rows 23 and 24 say '$sentence'"
expect_main_menu
# Keys the menu does not take change nothing.
tmux_ send-keys -t e2e F7 a Up Enter
sleep 0.5
expect_main_menu
tmux_ send-keys -t e2e F4
expect_f4_prompt
expect_main_menu
tmux_ send-keys -t e2e F10
expect_farewell
[ -z "$(ls -A "$work")" ] || fail "files were written: $(ls -A "$work")"

# Run 2: the Esc-digit keys of terminals that keep F-keys for themselves.
tmux_ send-keys -t e2e clear Enter
start_program
expect_main_menu
tmux_ send-keys -t e2e Escape 4
expect_f4_prompt
expect_main_menu
tmux_ send-keys -t e2e Escape 0
expect_farewell
[ -z "$(ls -A "$work")" ] || fail "files were written: $(ls -A "$work")"

# Runs 3 to 5: SIGTERM and Ctrl+C end the program with 128 + the signal and a cleared
# screen; a crash still gives the terminal back.
for sig in TERM INT SEGV; do
  tmux_ send-keys -t e2e clear Enter
  start_program
  expect_main_menu
  shell_pid=$(tmux_ display -p -t e2e '#{pane_pid}')
  program_pid=$(child_of "$shell_pid")
  [ -n "$program_pid" ] || fail "the program's process was not found"
  if [ "$sig" = INT ]; then
    tmux_ send-keys -t e2e C-c
  else
    kill -"$sig" "$program_pid"
  fi
  wait_for "TTY-RESTORED" 10
  [ "$(tmux_ display -p -t e2e '#{cursor_flag}')" = 1 ] || fail "the cursor is hidden after SIG$sig"
  case $sig in
    TERM) screen | grep -q "^EXIT=143$" || fail "SIGTERM did not end the program with 143" ;;
    INT) screen | grep -q "^EXIT=130$" || fail "Ctrl+C did not end the program with 130" ;;
    SEGV) screen | grep -q "^EXIT=139$" || fail "the crash did not end the program with SIGSEGV" ;;
  esac
  if [ "$sig" != SEGV ] && screen | grep -qF "F1) SET PAKRATT 232 PARAMETERS"; then
    fail "the screen was not cleared after SIG$sig"
  fi
done
[ -z "$(ls -A "$work")" ] || fail "files were written: $(ls -A "$work")"
echo "terminal main menu: passed"
