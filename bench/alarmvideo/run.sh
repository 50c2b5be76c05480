#!/usr/bin/env bash
# Time from an alarm to moving video in the alarm video pop-up, on the real program under a virtual
# X display against the device simulator (the end-to-end helpers of tests/e2e). The camera's alarm
# input opens its second channel in the pop-up's first window. The reference, in the same run, is
# a plain live open of the same channel from the organisation tree. Both paths are warmed up first
# (the simulator encodes a stream's picture loop on its first use), then each is measured a few
# times with the same screen poller: from the trigger (double-click, or the alarm command sent to
# the simulator) to the first coloured picture that differs from an earlier coloured one.
# Target: under 2 s from the alarm. Usage: bench/alarmvideo/run.sh (uses build/dist).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
build="${LUMORA_BUILD_DIR:-$root/build}"
export LUMORA_DIST="${LUMORA_DIST:-$build/dist}" E2E_SETUP="${E2E_SETUP:-$build/tests/e2e_setup}"
here="$root/tests/e2e"
. "$here/e2e_lib.sh"
e2e_enter_display "${BASH_SOURCE[0]}"
rounds="${BENCH_ROUNDS:-3}"
stay=60

addr="$(random_loopback)"
e2e_make_tree "  <Device id=\"IPC-Bench\" type=\"1\" sdk=\"0\" address=\"$addr\" port=\"$(free_port "$addr")\" mac=\"00-1A-2B-00-00-0F\"
          channels=\"4\" alarmIn=\"1\" alarmOut=\"1\">
    <User name=\"admin\" password=\"demo1234\"/>
    <Resolution current=\"true\">640*360</Resolution>
  </Device>"
data="$dist/Organization"
e2e_set_config Alarm PopDialog true
export LUMORA_WIDGET_DUMP="$work/dumps"
mkdir -p "$LUMORA_WIDGET_DUMP"
device_id="$(sed -n 's/.*<Device [^>]*\bID="\([0-9]*\)".*/\1/p' "$data/data.xml" | head -n 1)"
[ -n "$device_id" ] || fail "no device in data.xml"
# write_link <stream>: the alarm input opens that stream of channel 2 in the pop-up's first window.
write_link() {
  {
    echo '<?xml version="1.0" encoding="UTF-8"?>'
    echo '<AlarmLink>'
    echo "  <AlarmDevice DevID=\"$device_id\" Channel=\"0\" ChannelType=\"1\">"
    echo '    <AlarmSensor AlarmRecord="0" TimeBefore="0" TimeAfter="0" Emap="0" Capture="0" Sound="0" WndCount="4" Open="1">'
    for d in 0 1 2 3 4 5 6; do
      echo "      <Time Week=\"$d\" BeginHour=\"0\" BeginMin=\"0\" BeginSec=\"0\" EndHour=\"24\" EndMin=\"0\" EndSec=\"0\"/>"
    done
    echo "      <Policy DevID=\"$device_id\" Channel=\"1\" window=\"0\" Prepoint=\"0\" stayTime=\"$stay\" Decoder=\"0\" DecoderChanner=\"0\" Stream=\"$1\"/>"
    echo '    </AlarmSensor>'
    echo '  </AlarmDevice>'
    echo '</AlarmLink>'
  } >"$data/alarmlink.xml"
}

# first_motion <x> <y> <w> <h> <since ns> <limit s>: polls the screen region; prints the
# milliseconds from <since> to the first coloured picture that differs from an earlier one.
first_motion() {
  python3 - "$here" "$@" <<'PY'
import subprocess, sys, time
sys.path.insert(0, sys.argv[1])
import ppmcheck
x, y, w, h, since, limit = (int(v) for v in sys.argv[2:8])
seen = None
while time.time_ns() - since < limit * 1e9:
    shot = subprocess.run(["import", "-window", "root", "-crop", "%dx%d+%d+%d" % (w, h, x, y), "+repage",
                           "-depth", "8", "ppm:-"], capture_output=True).stdout
    at = time.time_ns()
    pixels = shot.split(b"\n", 3)[3] if shot.count(b"\n") >= 3 else b""
    if len(pixels) != w * h * 3 or ppmcheck.colourful_share(pixels) <= 0.10:
        continue
    if seen is not None and ppmcheck.differ_share(seen, pixels) > 0.005:
        print((at - since) // 1000000)
        sys.exit(0)
    seen = pixels
sys.exit(1)
PY
}
plain_cell() { # plain_cell <x> <y> <w> <h>: no picture there
  import -window root -crop "$3x$4+$1+$2" +repage -depth 8 "ppm:$work/plain.ppm" 2>/dev/null \
    && ! python3 "$here/ppmcheck.py" colourful "$work/plain.ppm" >/dev/null
}
now_ns() { date +%s%N; }
median() { tr ' ' '\n' | sort -n | awk 'NF { v[n++] = $1 } END { print v[int((n - 1) / 2)] }'; }

write_link 2
e2e_start_sim
e2e_start_client
e2e_login
logged_in() { [[ "$(sim_command sessions IPC-Bench)" =~ ^OK\ [1-9] ]]; }
wait_for 90 "the camera to be logged in" logged_in
e2e_open_live_page
e2e_expand_device
main_x=$WX; main_y=$WY
live_row=$((tree_first_channel_y + tree_row))
# The middle of the first cell's picture (screen).
lx=$((main_x + $(cell_x 0) + 100)); ly=$((main_y + $(cell_y 0) + bar_h + 80)); lw=200; lh=150

live_open() { # prints ms to motion
  local t0
  WX=$main_x; WY=$main_y
  # An open moves the active window on: the first cell is made active again first.
  click $(($(cell_x 0) + cell_w / 2)) $(($(cell_y 0) + cell_h / 2))
  sleep 0.5
  t0=$(now_ns)
  double_click $tree_x $live_row
  first_motion $lx $ly $lw $lh "$t0" 120 || fail "no moving picture in the live cell"
}
live_close() {
  WX=$main_x; WY=$main_y
  double_click $tree_x $live_row
  wait_for 60 "the live cell to close" plain_cell $lx $ly $lw $lh
}

step "warm up: live open of the channel (the simulator encodes its loop)"
warm="$(live_open)"
step "warm-up live open: $warm ms; streams: $(sim_command streams IPC-Bench)"
live_close

reference=()
for r in $(seq "$rounds"); do
  reference+=("$(live_open)")
  live_close
done
step "live open of the channel: ${reference[*]} ms"

# The pop-up's first window, once the pop-up is known.
popup_region() {
  local x y w h
  read -r x y w h < <(ui rect "$dump" CAlarmVideoDlg quadrixCell0) || return 1
  px=$((x + w / 2 - 100)); py=$((y + h / 2 - 75))
}
alarm_open() { # prints ms to motion; the pop-up's region must be known
  local t0
  t0=$(now_ns)
  sim_command alarm IPC-Bench 0 0 on >/dev/null || fail "the simulator refused the alarm"
  first_motion $px $py 200 150 "$t0" 120 || fail "no moving picture in the pop-up"
}
# Ends the alarm and closes the pop-up's window with its close button (the stay is long, so a
# slow first picture is never cut short).
alarm_done() {
  sim_command alarm IPC-Bench 0 0 off >/dev/null || fail "the simulator refused to end the alarm"
  click_widget CAlarmVideoDlg quadrixButton_close
  wait_for 60 "the pop-up's window to close" plain_cell $px $py 200 150
}

step "warm up: the first alarm (the pop-up is built and placed)"
t0=$(now_ns)
sim_command alarm IPC-Bench 0 0 on >/dev/null || fail "the simulator refused the alarm"
wait_window CAlarmVideoDlg
popup_region || fail "no first window in the pop-up"
warm="$(first_motion $px $py 200 150 "$t0" 120)" || fail "no moving picture in the pop-up"
step "warm-up alarm: $warm ms; streams: $(sim_command streams IPC-Bench)"
alarm_done
alarm=()
for r in $(seq "$rounds"); do
  alarm+=("$(alarm_open)")
  alarm_done
done
step "alarm to moving video: ${alarm[*]} ms"

ref_ms="$(echo "${reference[*]}" | median)"
alarm_ms="$(echo "${alarm[*]}" | median)"
awk -v a="$alarm_ms" -v r="$ref_ms" 'BEGIN {
  printf "alarm to moving video in the pop-up: median %d ms (target < 2000 ms); live open of the same channel: median %d ms; ratio %.2f\n", a, r, (r > 0 ? a / r : 0)
  print (a < 2000 ? "OK" : "SLOW")
}'
