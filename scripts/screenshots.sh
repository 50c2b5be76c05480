#!/usr/bin/env bash
# Regenerates docs/screenshots/*.png, one small picture per main page, by running the end-to-end
# tour of the whole program against the simulator and keeping its pictures of the pages.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${LUMORA_BUILD_DIR:-$root/build}"
[ -n "${LUMORA_SKIP_BUILD:-}" ] || { bash "$root/scripts/install-deps.sh"; bash "$root/scripts/build.sh"; }
out="$root/docs/screenshots"
mkdir -p "$out"
LUMORA_DIST="$build/dist" E2E_SETUP="$build/tests/e2e_setup" E2E_SCREENSHOTS="$out" \
  bash "$root/tests/e2e/e2e_tour.sh"
ls -l "$out"
