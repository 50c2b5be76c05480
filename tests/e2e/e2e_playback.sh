#!/usr/bin/env bash
# The playback search end to end: the real program in a virtual X display against the device
# simulator, driven only by mouse and keyboard events (xdotool). Logs in, opens the playback page,
# ticks the first channel, puts the search on yesterday, searches, shows the result rows,
# downloads the first recording and checks that FFmpeg reads the file with the recording's length.
# Environment: LUMORA_DIST (run-time tree), E2E_SETUP (the administrator writer);
# E2E_SHOTS=1 keeps a picture of every step in the work folder.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
. "$here/e2e_lib.sh"
e2e_enter_display "${BASH_SOURCE[0]}"

# Short recordings (110 s of every 120 s) that download at 32 times real time; yesterday is
# never an empty day.
segment=120; gap=10
addr="$(random_loopback)"
e2e_make_tree "  <Device id=\"IPC-Play\" type=\"1\" sdk=\"0\" address=\"$addr\" port=\"$(free_port "$addr")\" mac=\"00-1A-2B-00-00-0A\"
          channels=\"2\" alarmIn=\"1\" alarmOut=\"1\">
    <User name=\"admin\" password=\"demo1234\"/>
    <Resolution current=\"true\">640*360</Resolution>
    <Records segment=\"$segment\" gap=\"$gap\" days=\"3\" emptyDays=\"2\" downloadSpeed=\"32\"/>
  </Device>"
# Downloads as MP4 into a folder of the work tree.
downloads="$work/downloads"
cat >> "$dist/Organization/Config.ini" <<INI

[Storage]
RemoteRecordPath=$downloads
Record=2
INI

snap() { [ -n "${E2E_SHOTS:-}" ] && import -window root "$work/step-$1.png" 2>/dev/null || true; }

e2e_start_sim
step "start the client"
e2e_start_client
step "log in"
e2e_login
main_x=$WX; main_y=$WY
snap home

step "open the playback page from its home tile"
shot "$work/page0.ppm" 0 30 210 300
click 141 383
wait_for 30 "the playback page" region_changed "$work/page0.ppm" 0 30 210 300
wait_for 30 "the page to settle" settled 0 30 210 300
snap page

# The device panel on the left: tab buttons, the device tree (not expanded), the search
# conditions and the search and results buttons at the bottom.
tree_x=23; tree_root_y=161; tree_row=18
step "expand the tree and tick the first channel"
click $tree_x $tree_root_y
wait_for 20 "the device row" region_changed "$work/page0.ppm" 0 30 210 300
shot "$work/tree1.ppm" 0 150 210 100
click $((tree_x + 14)) $((tree_root_y + tree_row))
wait_for 20 "the channel rows" region_changed "$work/tree1.ppm" 0 150 210 100
shot "$work/tree2.ppm" 0 150 210 100
click 84 $((tree_root_y + 2 * tree_row))
wait_for 20 "the tick" region_changed "$work/tree2.ppm" 0 150 210 100
snap ticked

step "put the search on yesterday (the day section of the start time, one step down)"
shot "$work/date0.ppm" 0 650 210 80
click 80 661
if [ "$(date +%-d)" = 1 ]; then
  # The day section cannot step below the 1st: step the month section instead, which puts the
  # search on the first of last month, a past day with recordings too.
  xdotool key shift+Tab
fi
xdotool key Down
wait_for 20 "the dates to change" region_changed "$work/date0.ppm" 0 650 210 80
snap yesterday

step "search and show the results"
click 68 746
sleep 1
click 164 746
wait_for 60 "the results window" find_window 560 700 380 520
res_x=$WX; res_y=$WY
# The rows arrive with the answer: the "File" column of the table fills with text.
rows_shown() {
  shot "$work/rows.ppm" 140 110 130 150 && python3 - "$work/rows.ppm" <<'PY'
import sys
data = open(sys.argv[1], "rb").read()
pixels = data[data.index(b"255\n") + 4:]
colours = {pixels[i:i + 3] for i in range(0, len(pixels) - 2, 3)}
sys.exit(0 if len(colours) > 12 else 1)
PY
}
wait_for 60 "the result rows" rows_shown
snap results

step "download the first recording"
mkdir -p "$downloads"
click 482 139
wait_for 30 "the download list" find_window 700 800 460 580
snap list
file_of() { find "$downloads" -type f -name '*.mp4' -print | head -n 1; }
has_download() { [ -n "$(file_of)" ]; }
wait_for 120 "the downloaded file" has_download
file="$(file_of)"
duration_of() { ffprobe -v error -show_entries format=duration -of csv=p=0 "$file" 2>/dev/null; }
readable() { local d; d="$(duration_of)"; [ -n "$d" ] && [ "$d" != "N/A" ]; }
wait_for 120 "FFmpeg to read $file" readable
duration="$(duration_of)"
expected=$((segment - gap))
step "probe $file: ${duration}s, the recording is ${expected}s"
python3 -c 'import sys; d=float(sys.argv[1]); e=float(sys.argv[2]); sys.exit(0 if abs(d-e) <= 1.0 else 1)' "$duration" "$expected" \
  || fail "the file lasts ${duration}s, the recording ${expected}s"
frames="$(ffprobe -v error -count_frames -select_streams v:0 -show_entries stream=nb_read_frames -of csv=p=0 "$file")"
[ -n "$frames" ] && [ "$frames" -ge 100 ] || fail "the file holds too few video frames: ${frames:-none}"
step "passed"
