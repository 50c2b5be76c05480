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

# The stall reader on a hand-made log and thread samples (10 ms apart): a stall of the thread's
# own work, one spent waiting for a processor (a loaded machine), one blocked (a held folder) and
# one in the walk's own widget dump.
cat > "$scratch/stalls.sh" <<SH
set -euo pipefail
here="$here"
. "\$here/e2e_lib.sh"
python3 - "\$work/samples" "\$work/log" "\$work/base" <<'PY'
import datetime, time
base = time.time() - 60
# (start s after base, wall ms, own ms, run-wait ms, longest delivery)
stalls = [(5, 400, 350, 30, "longest: 380 ms, Timer to QTimer (in CPlaybackMenuwnd)"),
          (10, 600, 20, 570, "longest: 590 ms, MouseButtonRelease to QPushButton 'btnPlay'"),
          (15, 2000, 15, 30, "longest: 1990 ms, MouseButtonRelease to QPushButton 'btnDownSeleted'"),
          (20, 300, 280, 10, "longest: 290 ms, Timer to QTimer (in CWidgetDump)")]
cpu = wait = 0
samples = []
t = 0.0
while t < 30:
    for at, ms, own, runq, _ in stalls:
        if at <= t < at + ms / 1000.0:
            cpu += own * 1e6 / (ms / 10.0)
            wait += runq * 1e6 / (ms / 10.0)
            break
    else:
        cpu += 2e6
    samples.append("%.4f %d %d" % (base + t, cpu, wait))
    t += 0.01
open(__import__("sys").argv[1], "w").write("\n".join(samples) + "\n")
with open(__import__("sys").argv[2], "w") as log:
    for at, ms, _, _, what in stalls:
        end = datetime.datetime.fromtimestamp(base + at + ms / 1000.0).strftime("%H:%M:%S.%f")[:-3]
        log.write("stall: %d ms, ended at %s; %s\n" % (ms, end, what))
    open(__import__("sys").argv[3], "w").write("%.4f" % base)
PY
base="\$(cat "\$work/base")"
rc=0
stall_report "\$work/log" "\$work/samples" "\$base" "\$(python3 -c "print(\$base + 60)")" 100 1000 > "\$work/report" || rc=\$?
cat "\$work/report"
echo "status \$rc"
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

run stalls.sh
over="$(grep -c '^  OVER:' "$scratch/out" || true)"
grep -q "^status 1$" "$scratch/out" && [ "$over" -eq 2 ] \
  && grep -q "OVER: stall 400 ms.*own work 35[0-9] ms" "$scratch/out" \
  && grep -q "OVER: stall 2000 ms.*blocked 19[0-9][0-9] ms" "$scratch/out" \
  && grep -q "^  stall 600 ms.*own work 2[0-9] ms, waiting for a processor 5[67][0-9] ms" "$scratch/out" \
  && grep -q "the longest 2000 ms" "$scratch/out" || problem "the stall reader: $(cat "$scratch/out")"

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
