#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test headless.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${LUMORA_BUILD_DIR:-$root/build}"

bash "$root/scripts/install-deps.sh"
bash "$root/scripts/build.sh"

export QT_QPA_PLATFORM=offscreen
cd "$build"
# The end-to-end scenarios claim two processors each but mostly wait on the program (half to three
# quarters of a core each, measured): a machine with fewer than four cores still runs two of them
# side by side.
jobs="${LUMORA_TEST_JOBS:-$(nproc)}"
if [ -z "${LUMORA_TEST_JOBS:-}" ] && [ "$jobs" -lt 4 ]; then jobs=4; fi
ctest --output-on-failure -j "$jobs" --timeout 300 "$@"
