#!/usr/bin/env bash
# The program holds no code of the controller simulator: `--simulate` runs vivograph-sim as
# a child process instead. The symbol tables show it; the simulator's own program shows
# that the pattern finds the simulator's code where it is.
#
# Usage: no_simulator_code.sh VIVOGRAPH VIVOGRAPH-SIM
set -euo pipefail
vivograph=${1:?usage: no_simulator_code.sh VIVOGRAPH VIVOGRAPH-SIM}
sim=${2:?usage: no_simulator_code.sh VIVOGRAPH VIVOGRAPH-SIM}
fail() { echo "FAILED: $*"; exit 1; }

program_symbols=$(nm -C "$vivograph") || fail "nm cannot read $vivograph"
sim_symbols=$(nm -C "$sim") || fail "nm cannot read $sim"
# A stripped program would pass for the wrong reason.
grep -q ' vivo::runProgram(' <<<"$program_symbols" || fail "$vivograph has no symbol table to check"
grep -q ' vivo::sim::' <<<"$sim_symbols" || fail "no vivo::sim:: symbol in $sim either"
if found=$(grep ' vivo::sim::' <<<"$program_symbols"); then
  head -n 5 <<<"$found"
  fail "$vivograph holds $(wc -l <<<"$found") symbols of the simulator"
fi
echo "ok: $(basename "$vivograph") holds no vivo::sim:: symbol; $(basename "$sim") holds $(grep -c ' vivo::sim::' <<<"$sim_symbols")"
