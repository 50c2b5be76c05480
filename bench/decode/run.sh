#!/usr/bin/env bash
# Builds and runs the decode benchmark; prints CPU-time ratios of the player stand-in against plain
# FFmpeg and the share of pictures not shown in real time. Usage: run.sh [--seconds N] [--only d1-16|d1-64|1080p-16]
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
build="${LUMORA_BUILD_DIR:-$root/build}"
LUMORA_JOBS="${LUMORA_JOBS:-3}" bash "$root/scripts/build.sh" >/dev/null
cmake -S "$root" -B "$build" >/dev/null  # picks up a bench folder added since the first configure
cmake --build "$build" --target bench_decode -j "${LUMORA_JOBS:-3}" >/dev/null
mkdir -p "$build/bench-cache"
exec "$build/bench/bench_decode" --cache "$build/bench-cache" "$@"
