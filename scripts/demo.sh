#!/usr/bin/env bash
# Installs what is missing, builds, lays out demo data in build/dist/, starts the device
# simulator on loopback and the client against it. The client runs in the foreground.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${LUMORA_BUILD_DIR:-$root/build}"
dist="$build/dist"

bash "$root/scripts/install-deps.sh"
bash "$root/scripts/build.sh"

# Demo data is written into the run-time tree only; it is never a user's data.
if [ -x "$root/scripts/demo-data.sh" ]; then
  bash "$root/scripts/demo-data.sh" "$dist"
fi

sim_pid=""
cleanup() { if [ -n "$sim_pid" ]; then kill "$sim_pid" 2>/dev/null || true; wait "$sim_pid" 2>/dev/null || true; fi; }
trap cleanup EXIT
if [ -x "$dist/bin/devsim" ] && [ -f "$dist/demo/roster.xml" ]; then
  "$dist/bin/devsim" --roster "$dist/demo/roster.xml" &
  sim_pid=$!
fi

# Without a display, run under a virtual one so the window can still open.
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ "${QT_QPA_PLATFORM:-}" = "" ]; then
  exec_cmd=(bash "$root/scripts/xdisplay.sh" "$dist/bin/lumora")
else
  exec_cmd=("$dist/bin/lumora")
fi
"${exec_cmd[@]}"
