#!/usr/bin/env bash
# xdisplay.sh [-s "server options"] command...: runs the command on a virtual X display of its own
# and ends the display with it; returns the command's status.
# The number is claimed before the server starts: a directory /tmp/lumora-xdisplay-N made with
# mkdir (atomic), tried from a random number in 100-999 upward, is held until the server has ended.
# So runs started at the same moment never meet on one number, and no run takes a number whose
# server is still going away (a server that ends removes its socket and lock, which would take a
# new server's with them). Xvfb -displayfd tells when the server takes connections. (xvfb-run -a
# looks for a free number and starts the server after, so two runs can pick the same one.)
# The display only lets in clients holding its cookie (XAUTHORITY, set for the command).
# -noreset: by default the server resets when its last client leaves, and a client connecting
# during the reset is refused (a program starting while a helper polls the display for windows).
set -euo pipefail
server_options="-screen 0 1280x1024x24"
if [ "${1:-}" = "-s" ]; then
  server_options=$2
  shift 2
fi
[ $# -gt 0 ] || { echo "usage: $0 [-s \"server options\"] command..." >&2; exit 2; }
for tool in Xvfb xauth mcookie; do
  command -v "$tool" >/dev/null || { echo "missing $tool: run scripts/install-deps.sh" >&2; exit 1; }
done

dir="$(mktemp -d "${TMPDIR:-/tmp}/xdisplay.XXXXXX")"
xvfb_pid=""
claim=""
stop_display() {
  if [ -n "$xvfb_pid" ]; then
    kill "$xvfb_pid" 2>/dev/null || true
    wait "$xvfb_pid" 2>/dev/null || true
  fi
  # Given back only once the server has ended.
  [ -z "$claim" ] || rm -rf "$claim"
  rm -rf "$dir"
}
trap stop_display EXIT
trap 'exit 143' TERM
trap 'exit 130' INT

cookie="$(mcookie)"
# The server takes every cookie of its file whatever display it names; the client looks its
# display up, so that entry is added once the number is known.
touch "$dir/server" "$dir/client"
xauth -q -f "$dir/server" add :0 . "$cookie"
mkfifo "$dir/number"
# A claim whose owner is gone (a run killed outright) is taken over.
start=$((100 + RANDOM % 900))
for ((i = 0; i < 900; ++i)); do
  n=$((100 + (start - 100 + i) % 900))
  path="/tmp/lumora-xdisplay-$n"
  if [ -f "$path/owner" ] && ! kill -0 "$(cat "$path/owner" 2>/dev/null || echo 0)" 2>/dev/null; then
    rm -rf "$path"
  elif [ -d "$path" ] && [ ! -f "$path/owner" ] && [ -n "$(find "$path" -maxdepth 0 -mmin +1 2>/dev/null)" ]; then
    rm -rf "$path" # made, then killed before it said whose it is
  fi
  [ ! -e "/tmp/.X$n-lock" ] || continue
  if mkdir "$path" 2>/dev/null; then
    echo $$ >"$path/owner"
    claim="$path"
    break
  fi
done
[ -n "$claim" ] || { echo "no display number is free" >&2; exit 1; }
# shellcheck disable=SC2086 # the options are words
Xvfb ":$n" -displayfd 3 -noreset -auth "$dir/server" -nolisten tcp $server_options 3>"$dir/number" 2>"$dir/xvfb.log" &
xvfb_pid=$!
# The number comes once the server takes connections; end of file: the server gave up.
number=""
read -r -t 60 number <"$dir/number" || true
if [ -z "$number" ]; then
  echo "the virtual display did not start:" >&2
  tail -n 20 "$dir/xvfb.log" >&2
  exit 1
fi
export DISPLAY=":$number"
export XAUTHORITY="$dir/client"
xauth -q -f "$XAUTHORITY" add "$DISPLAY" . "$cookie"

status=0
"$@" || status=$?
exit "$status"
