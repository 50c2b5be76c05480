#!/usr/bin/env bash
# Regenerates docs/liveview.png, the live page with four channels playing, by running the
# end-to-end live view scenario against the simulator and keeping its picture of the page.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${LUMORA_BUILD_DIR:-$root/build}"
bash "$root/scripts/install-deps.sh"
bash "$root/scripts/build.sh"
mkdir -p "$root/docs"
LUMORA_DIST="$build/dist" E2E_SETUP="$build/tests/e2e_setup" E2E_SCREENSHOT="$root/docs/liveview.png" \
  bash "$root/tests/e2e/e2e_liveview.sh"
echo "wrote $root/docs/liveview.png"
