#!/usr/bin/env bash
# Configures and builds into build/ (or $LUMORA_BUILD_DIR); the run-time tree lands in build/dist/.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${LUMORA_BUILD_DIR:-$root/build}"
jobs="${LUMORA_JOBS:-$(nproc)}"
# Compiler cache hits from another clone of the tree too (paths are taken relative to the root).
export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$root}"

generator=()
if command -v ninja >/dev/null 2>&1; then generator=(-G Ninja); fi
if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S "$root" -B "$build" "${generator[@]}" -DCMAKE_BUILD_TYPE="${LUMORA_BUILD_TYPE:-Release}" "$@"
fi
cmake --build "$build" -j "$jobs"
