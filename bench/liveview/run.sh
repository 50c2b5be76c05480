#!/usr/bin/env bash
# Builds and runs the live-view benchmark on the offscreen platform; prints the CPU-time ratio against
# plain FFmpeg, the GUI thread's busy share, the share of pictures not shown and the memory per open
# channel.
# Usage: run.sh [--seconds N] [--only d1-64|1080p-16|1080p-32]
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
build="${LUMORA_BUILD_DIR:-$root/build}"
LUMORA_JOBS="${LUMORA_JOBS:-3}" bash "$root/scripts/build.sh" >/dev/null
cmake -S "$root" -B "$build" >/dev/null  # picks up a bench folder added since the first configure
cmake --build "$build" --target bench_liveview -j "${LUMORA_JOBS:-3}" >/dev/null
mkdir -p "$build/bench-cache"
QT_QPA_PLATFORM=offscreen exec "$build/bench/bench_liveview" --cache "$build/bench-cache" "$@"
