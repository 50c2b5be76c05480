#!/usr/bin/env bash
# The shared end-to-end helpers leave no work folder behind: neither the one made before the
# script re-runs itself under the virtual display, nor the inner one after a passing run; a
# failing run keeps its inner folder (and only that) for a look. Scenarios started at the same
# moment each get a display of their own. The displays are real (Xvfb), the X tools the scenarios
# would call are stand-ins, so this runs in a few seconds.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT

real_xdotool="$(command -v xdotool)"
mkdir -p "$scratch/bin" "$scratch/tmp"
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
# A simulator that cannot take its ports says so and ends; the start must stop there and say why
# (its error line holds "already", which passed for its ready line).
mkdir -p "$scratch/fakedist/bin" "$scratch/fakedist/demo"
cat > "$scratch/fakedist/bin/devsim" <<'SH'
#!/bin/sh
echo "devsim: service (search, network, cloud, dynamic DNS) at 127.0.0.1:38013"
echo "devsim: control port cannot listen on 127.0.0.1:38013: The bound address is already in use"
exit 1
SH
chmod +x "$scratch/fakedist/bin/devsim"
cat > "$scratch/simtaken.sh" <<SH
set -euo pipefail
here="$here"
. "\$here/e2e_lib.sh"
e2e_enter_display "\${BASH_SOURCE[0]}"
dist="$scratch/fakedist"
e2e_start_sim
echo "went on"
SH
# Short clients one after another from a few streams: one that connects while the server resets
# after the last one left was refused (the client started while a helper polled for its window).
cat > "$scratch/clients.sh" <<SH
set -euo pipefail
here="$here"
. "\$here/e2e_lib.sh"
e2e_enter_display "\${BASH_SOURCE[0]}"
stream() {
  local end=\$((SECONDS + 4)) refused=0
  while [ "\$SECONDS" -lt "\$end" ]; do "$real_xdotool" getdisplaygeometry >/dev/null 2>&1 || refused=\$((refused + 1)); done
  echo "refused \$refused"
}
for i in 1 2 3; do stream & done
wait
SH
# Holds its display until every one of the runs started together has one, so all are up at once.
cat > "$scratch/display.sh" <<SH
set -euo pipefail
here="$here"
. "\$here/e2e_lib.sh"
e2e_enter_display "\${BASH_SOURCE[0]}"
"$real_xdotool" getdisplaygeometry > "$scratch/up/\$\$" || exit 4
echo "\$DISPLAY" >> "$scratch/up/\$\$"
all_up() { [ "\$(find "$scratch/up" -type f | wc -l)" -ge "\$E2E_TOGETHER" ]; }
poll_for 60 all_up || exit 5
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

run simtaken.sh
[ "$ran" -eq 1 ] && grep -q "the simulator could not take its ports: .*already in use" "$scratch/out" \
  && ! grep -q "went on" "$scratch/out" || problem "a simulator without its ports: ended $ran: $(cat "$scratch/out")"

run clients.sh
refused="$(awk '/^refused/ {n += $2} END {print n + 0}' "$scratch/out")"
[ "$ran" -eq 0 ] && [ "$(grep -c '^refused' "$scratch/out")" -eq 3 ] || problem "client streams ended with $ran: $(cat "$scratch/out")"
[ "$refused" -eq 0 ] || problem "the display refused $refused short clients"

together=6
before="$(left)"
mkdir -p "$scratch/up"
pids=()
for i in $(seq "$together"); do
  PATH="$scratch/bin:$PATH" LUMORA_DIST="$scratch/none" E2E_SETUP="$scratch/none" E2E_TMP="$scratch/tmp" \
    E2E_INNER="" E2E_KEEP="" E2E_TOGETHER="$together" timeout 90 bash "$scratch/display.sh" \
    > "$scratch/together.$i" 2>&1 &
  pids+=($!)
done
for i in "${!pids[@]}"; do
  wait "${pids[$i]}" || problem "run $((i + 1)) of $together started together ended with $?: $(cat "$scratch/together.$((i + 1))")"
done
displays="$(find "$scratch/up" -type f -exec sed -n 2p {} \; | sort)"
[ "$(echo "$displays" | grep -c .)" -eq "$together" ] || problem "displays up together: $(echo $displays)"
[ "$(echo "$displays" | uniq -d)" = "" ] || problem "displays shared: $(echo $displays)"
[ "$(find "$scratch/up" -type f -exec head -n 1 {} \; | sort -u)" = "1600 1000" ] \
  || problem "display sizes: $(find "$scratch/up" -type f -exec head -n 1 {} \;)"
[ "$(left)" = "$before" ] || problem "runs started together left: $(left)"

[ "$status" -eq 0 ] && echo "PASS"
exit "$status"
