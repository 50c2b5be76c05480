#!/usr/bin/env bash
# The start over a data folder of 100,000 view groups and 100,000 tour plans (about 20 MB each) with a
# live page to restore: seconds from the start to the login dialog, and, with automatic login, to the
# main window (its live page built). The program reports each entry window as it shows it and closes
# it (LUMORA_AUTOCLOSE=1); offscreen, no simulator. Target: the first window within 10 s. The
# reference is the same start over a data folder of one view group and one tour plan, same run.
# Usage: bench/bigstart/run.sh [count] [rounds]        (default 100000 3)
# BENCH_PIN="taskset -c 2,3" runs the program under that prefix.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
build="${LUMORA_BUILD_DIR:-$root/build}"
count="${1:-100000}"
rounds="${2:-3}"
work="$(mktemp -d "${TMPDIR:-/tmp}/lumora-bigstart.XXXXXX")"
trap 'rm -rf "$work"' EXIT

# make_tree <name> <count> [auto]: a copy of the run-time tree with the administrator and the
# documents.
make_tree() {
  cp -a "$build/dist" "$work/$1"
  rm -rf "$work/$1/Organization" "$work/$1/demo/devsim-cache"
  mkdir -p "$work/$1/Organization"
  "$build/tests/e2e_setup" "$work/$1/bin" "Bench-Pass-1x" ${3:-} \
    && "$build/bench/bench_bigstart_setup" "$work/$1/Organization" "$2" \
    || { echo "cannot prepare the $1 tree" >&2; exit 1; }
  cp -a "$work/$1/Organization" "$work/$1/Organization.orig"
}

# seconds <tree> <window>: starts the program on a fresh copy of the tree's data folder and prints
# the seconds until it reports the window (or "none" with the log's end when it never does).
seconds() {
  local tree="$work/$1" log="$work/$1.log"
  : >"$log"
  rm -rf "$tree/Organization" && cp -a "$tree/Organization.orig" "$tree/Organization"
  local start end
  start="$(date +%s.%N)"
  # The program ends once the reported window is closed; the timeout bounds a hang.
  LUMORA_AUTOCLOSE=1 QT_QPA_PLATFORM=offscreen timeout 300 ${BENCH_PIN:-} "$tree/bin/lumora" >"$log" 2>&1 &
  local pid=$!
  while kill -0 "$pid" 2>/dev/null && ! grep -q "window shown: $2" "$log"; do sleep 0.05; done
  end="$(date +%s.%N)"
  wait "$pid" 2>/dev/null || true
  if grep -q "window shown: $2" "$log"; then
    python3 -c "import sys; print('%.2f' % (float(sys.argv[2]) - float(sys.argv[1])))" "$start" "$end"
  else
    echo "none"; tail -5 "$log" >&2
  fi
}

echo "preparing two trees with $count view groups and $count tour plans..."
make_tree login "$count"
make_tree auto "$count" auto
make_tree small 1
make_tree smallauto 1 auto
echo "$(date -u '+%F %H:%M') UTC, load $(cut -d' ' -f1-3 /proc/loadavg), ${BENCH_PIN:-unpinned}"
printf "%-6s %18s %28s %14s %14s\n" "round" "login dialog (s)" "main window, auto login (s)" "reference (s)" "reference (s)"
for ((i = 1; i <= rounds; ++i)); do
  printf "%-6d %18s %28s %14s %14s\n" "$i" "$(seconds login CLogin)" "$(seconds auto FatherTabWidget)" \
    "$(seconds small CLogin)" "$(seconds smallauto FatherTabWidget)"
done
