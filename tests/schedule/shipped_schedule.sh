#!/usr/bin/env bash
# The example schedule the project ships is what tools/schedule-from-tsv makes of the
# published facts beside the repository (shared/data/hf-fax-schedules.tsv): nobody edited
# it by hand and forgot the tool, or changed the tool and forgot the file.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
facts="$root/../shared/data/hf-fax-schedules.tsv"
if [ ! -f "$facts" ]; then
  echo "SKIPPED: no published facts at $facts to compare data/SCHEDULE.TOML with" >&2
  exit 77
fi
python3 "$root/tools/schedule-from-tsv" "$facts" | diff -u "$root/data/SCHEDULE.TOML" -
echo "data/SCHEDULE.TOML is the tool's output of $facts"
