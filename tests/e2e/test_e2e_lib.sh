#!/usr/bin/env bash
# The shared end-to-end helpers leave no work folder behind: neither the one made before the
# script re-runs itself under the virtual display, nor the inner one after a passing run; a
# failing run keeps its inner folder (and only that) for a look. The display and the X tools are
# stand-ins here, so this runs anywhere in a second.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT

mkdir -p "$scratch/bin" "$scratch/tmp"
# xvfb-run stand-in: drops its own options and runs the command.
cat > "$scratch/bin/xvfb-run" <<'SH'
#!/usr/bin/env bash
while [ $# -gt 0 ]; do
  case "$1" in
    -a) shift ;;
    -s) shift 2 ;;
    *) break ;;
  esac
done
exec "$@"
SH
for tool in xdotool import ffprobe; do
  printf '#!/bin/sh\nexit 1\n' > "$scratch/bin/$tool"
done
chmod +x "$scratch/bin/"*

cat > "$scratch/pass.sh" <<SH
set -euo pipefail
here="$here"
. "\$here/e2e_lib.sh"
e2e_enter_display "\${BASH_SOURCE[0]}"
[ -d "\$work" ] || exit 3
echo "inner \$work"
SH
cat > "$scratch/fail.sh" <<SH
set -euo pipefail
here="$here"
. "\$here/e2e_lib.sh"
e2e_enter_display "\${BASH_SOURCE[0]}"
echo "inner \$work"
fail "on purpose"
SH

status=0
problem() { echo "FAIL: $*" >&2; status=1; }
left() { find "$scratch/tmp" -mindepth 1 -maxdepth 1 -name 'lumora-e2e.*' | sort; }
run() { # run <scenario>: prints its output; its status in $ran
  ran=0
  PATH="$scratch/bin:$PATH" LUMORA_DIST="$scratch/none" E2E_SETUP="$scratch/none" E2E_TMP="$scratch/tmp" \
    E2E_INNER="" E2E_KEEP="" timeout 60 bash "$scratch/$1" > "$scratch/out" 2>&1 || ran=$?
}

run pass.sh
inner="$(sed -n 's/^inner //p' "$scratch/out")"
[ "$ran" -eq 0 ] || problem "passing run ended with $ran: $(cat "$scratch/out")"
case "$inner" in "$scratch/tmp/lumora-e2e."*) ;; *) problem "inner work folder '$inner' not under E2E_TMP" ;; esac
[ -z "$(left)" ] || problem "passing run left: $(left)"

run fail.sh
inner="$(sed -n 's/^inner //p' "$scratch/out")"
[ "$ran" -eq 1 ] || problem "failing run ended with $ran"
[ "$(left)" = "$inner" ] || problem "failing run should keep only '$inner', left: $(left)"

[ "$status" -eq 0 ] && echo "PASS"
exit "$status"
