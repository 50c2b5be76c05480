#!/usr/bin/env bash
# Shared by the walks. Source it as `. "$walks/walk_lib.sh" <walk name>` after setting walks to this
# folder: it loads the end-to-end helpers (tests/e2e/e2e_lib.sh), gives the walk its output folder
# (WALK_OUT, default a fresh one under /tmp) and re-runs the walk on a virtual display of its own.
here="$(cd "$walks/../../tests/e2e" && pwd)"
if [ -z "${E2E_INNER:-}" ]; then
  export WALK_OUT="${WALK_OUT:-$(mktemp -d "/tmp/walk-$1.XXXXXX")}"
  export WALK_SCRIPT="$walks/$1.sh"
fi
. "$here/e2e_lib.sh"
e2e_enter_display "$WALK_SCRIPT"

# stamped: copies its input with the time (epoch seconds) before each line.
stamped() { python3 -u -c '
import sys, time
for line in sys.stdin:
    sys.stdout.write("%.3f %s" % (time.time(), line))
    sys.stdout.flush()'; }
# walk_device_id <data.xml>: the id of the first device listed.
walk_device_id() {
  python3 -c '
import re, sys
m = re.search(r"<Device\b[^>]*\bID=\"(\d+)\"", open(sys.argv[1]).read())
print(m.group(1))' "$1"
}
