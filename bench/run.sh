#!/usr/bin/env bash
# Builds and runs every benchmark; each prints its own figures and ratios against a reference
# measured in the same run. Usage: bench/run.sh [name ...] (default: every benchmark folder of bench/)
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${LUMORA_BUILD_DIR:-$root/build}"
bash "$root/scripts/build.sh" >/dev/null

names=("$@")
if [ ${#names[@]} -eq 0 ]; then
  for dir in "$root"/bench/*/; do
    { [ -f "$dir/CMakeLists.txt" ] || [ -f "$dir/run.sh" ]; } && names+=("$(basename "$dir")")
  done
fi
for name in "${names[@]}"; do
  echo "== $name"
  if [ -f "$root/bench/$name/run.sh" ]; then
    bash "$root/bench/$name/run.sh"
  else
    "$build/bench/bench_$name"
  fi
done
