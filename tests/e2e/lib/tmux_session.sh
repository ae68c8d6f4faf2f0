# The frame of the end-to-end tests that drive the program in a tmux session: a working
# folder, the session's server, waiting for text on the screen, typing keys, and failure
# reports that show the screen. Source it after setting `vivograph`; a script may define
# `extra_cleanup` (run on exit) and `failure_details` (printed with a failure, which
# finds its message in `failure_message`) first.
#
# Exit status 77 means skipped, for a missing machine facility only: a program that lacks
# an option fails.

skip() { echo "skipped: $*"; exit 77; }

# Fails unless `vivograph --help` lists every option given; the help text stays in `help`.
require_options() {
  local option
  help=$("$vivograph" --help 2>&1 || true)
  for option in "$@"; do
    grep -q -- "$option" <<<"$help" || { echo "FAILED: vivograph --help shows no $option option"; exit 1; }
  done
}

command -v tmux >/dev/null || skip "tmux is not installed"

export LC_ALL=C.UTF-8
work=$(mktemp -d)
socket="vivograph-$(basename "$0" .sh)-$$"
tmux_() { tmux -u -L "$socket" -f /dev/null "$@"; }
cleanup() {
  tmux_ kill-server 2>/dev/null || true
  if declare -F extra_cleanup >/dev/null; then extra_cleanup || true; fi
  rm -rf "$work" || true
}
trap cleanup EXIT

screen() { tmux_ capture-pane -p -t main; }
row() { screen | sed -n "${1}p"; }
keys() { tmux_ send-keys -t main "$@"; }
fail() {
  failure_message=$*
  echo "FAILED: $*"
  echo "--- screen"; screen || true
  if declare -F failure_details >/dev/null; then
    failure_details || true
  else
    echo "--- working folder"; ls -la "$work" || true
  fi
  exit 1
}
# The title tmux keeps for the pane: what the program under test last set, or put back.
pane_title() { tmux_ display -p -t main '#{pane_title}'; }
# True once what `reader` prints holds `text`, looked at every 0.1 s for `seconds`.
shows_within() { # reader text seconds
  local i
  for ((i = 0; i < $3 * 10; i++)); do
    "$1" | grep -qF -- "$2" && return 0
    sleep 0.1
  done
  return 1
}
wait_for_title() { # text [seconds]
  shows_within pane_title "$1" "${2:-20}" ||
    fail "the window title is \"$(pane_title)\", not \"$1\", after ${2:-20} s"
}
wait_for_text() { # text [seconds]
  shows_within screen "$1" "${2:-20}" || fail "no \"$1\" on the screen after ${2:-20} s"
}

# Starts an 80 x 25 session "main" whose pane runs the shell command given, and keeps the
# pane when the command ends so that its last screen can still be read.
start_in_session() { # command
  tmux_ new-session -d -s main -x 80 -y 25
  tmux_ set-option -t main remain-on-exit on
  tmux_ respawn-pane -k -t main "$1"
}

# Runs the simulator `sim` on the link $work/com1 with the options given, its output in
# $work/sim.out and sim.err, and waits for the link; its process id is in `sim_pid`.
start_simulator_link() { # simulator options...
  local i
  "$sim" --link "$work/com1" "$@" >"$work/sim.out" 2>"$work/sim.err" &
  sim_pid=$!
  for ((i = 0; i < 50; i++)); do [ -L "$work/com1" ] && break; sleep 0.1; done
  [ -L "$work/com1" ] || fail "the simulator made no link"
}

# From the main menu: F2, the destination key, the picture name, the answer on automatic
# logging, and Y to wait for the next picture.
start_reception() { # destination-key name Y|N
  keys F2
  wait_for_text "F1) RECEIVE TO DISK"
  keys "$1"
  wait_for_text "ENTER THE FILE NAME YOU WISH TO SAVE PICTURES TO"
  tmux_ send-keys -t main -l "$2"
  keys Enter
  wait_for_text "AUTOMATICALLY LOG PICTURES <Y OR NO>"
  keys "$3"
  wait_for_text "WAIT FOR THE NEXT PICTURE? <Y OR NO>"
  keys Y
}
