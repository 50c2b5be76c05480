#!/usr/bin/env bash
# The playback page end to end: the real program in a virtual X display against the device
# simulator, driven only by mouse and keyboard events (xdotool). Logs in, opens the playback page,
# ticks two channels, puts the search on yesterday and searches. Plays both channels by time from
# a double click on the time bar (the windows play together): both pictures move and the played
# time advances; pause stops both; 4x plays about four times as fast; a click on the time bar
# seeks there; the time clip dialog exports a 10-second clip that FFmpeg reads. Then shows the
# result rows, downloads the first recording and checks that FFmpeg reads it with the recording's
# length; a second recording downloads through a device drop and ends whole all the same. Last, a
# result row plays from the device and a downloaded file is played in that same window: its picture
# shows there. Then, with a download of the first channel under way (held back at the device), a
# time playback of both channels plays the second one and the first window names its channel and
# says that it waits for the download; once the download ends that window plays too.
# The played time is read from the time bar (its tool tip holds the time its cursor shows),
# the places of the grid's controls from the program's widget dump (LUMORA_WIDGET_DUMP).
# Environment: LUMORA_DIST (run-time tree), E2E_SETUP (the administrator writer);
# E2E_SHOTS=1 keeps a picture of every step in the work folder.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
. "$here/e2e_lib.sh"
e2e_enter_display "${BASH_SOURCE[0]}"

# Short recordings (110 s of every 120 s) that download at 32 times real time; yesterday is
# never an empty day, and records reach back over a year for the day a search on the 1st of a
# month puts the search on (see e2e_playback_yesterday).
segment=120; gap=10
addr="$(random_loopback)"
e2e_make_tree "  <Device id=\"IPC-Play\" type=\"1\" sdk=\"0\" address=\"$addr\" port=\"$(free_port "$addr")\" mac=\"00-1A-2B-00-00-0A\"
          channels=\"2\" alarmIn=\"1\" alarmOut=\"1\">
    <User name=\"admin\" password=\"demo1234\"/>
    <Resolution current=\"true\">640*360</Resolution>
    <Records segment=\"$segment\" gap=\"$gap\" days=\"400\" emptyDays=\"2\" downloadSpeed=\"32\"/>
  </Device>"
# Downloads as MP4 into a folder of the work tree.
downloads="$work/downloads"
mkdir -p "$downloads"
download_tip="$(sed -n 's/^PlayBack\.Download=//p' "$LUMORA_DIST/Language/English.ini" | head -n 1)"
export LUMORA_WIDGET_DUMP="$work/dumps"
mkdir -p "$LUMORA_WIDGET_DUMP"
cat >> "$dist/Organization/Config.ini" <<INI

[Storage]
RemoteRecordPath=$downloads
Record=2
PicturePath=$work/pictures
Picture=0
INI

# ---------------------------------------------------------------- helpers
dump() { # dump <name>: the program's visible widgets into $dump
  dump="$LUMORA_WIDGET_DUMP/$1.json"
  rm -f "$dump"
  echo "$1" >"$LUMORA_WIDGET_DUMP/request.tmp"
  mv "$LUMORA_WIDGET_DUMP/request.tmp" "$LUMORA_WIDGET_DUMP/request"
  wait_for 30 "the widget dump $1" test -s "$dump"
}
abs_shot() { import -window root -depth 8 -crop "$4x$5+$2+$3" +repage "ppm:$1" 2>/dev/null; }
abs_click() { xdotool mousemove "$1" "$2" click 1; }
# The time bar: x of a second of the day (the bar has a small margin on both sides).
bar_x() { echo $((bar_l + 6 + ($1 * (bar_w - 12)) / 86400)); }
played() { # the played time of the active window in seconds of the day
  dump played >/dev/null
  local t; t="$(widget tip CQuadrixTimeBar)" || return 1
  [[ "$t" =~ ^([0-9]{2}):([0-9]{2}):([0-9]{2})$ ]] || return 1
  echo $((10#${BASH_REMATCH[1]} * 3600 + 10#${BASH_REMATCH[2]} * 60 + 10#${BASH_REMATCH[3]}))
}
cell_picture() { # cell_picture <file> <n>: the n-th video widget's picture, its lower left part
  local x y w h; read -r x y w h <<<"$(widget rect CVideoWidget - "$2")"
  # (the upper right may lie under the main window's processor notice)
  abs_shot "$1" $((x + 2)) $((y + h / 3)) $((w * 3 / 5)) $((h * 2 / 3 - 4))
}
moving() { # both windows show colour and change within a second
  local n
  dump cells
  for n in 0 1; do
    cell_picture "$work/a$n.ppm" $n
    python3 "$here/ppmcheck.py" colourful "$work/a$n.ppm" >/dev/null || return 1
  done
  sleep 1
  for n in 0 1; do
    cell_picture "$work/b$n.ppm" $n
    python3 "$here/ppmcheck.py" differ "$work/a$n.ppm" "$work/b$n.ppm" >/dev/null || return 1
  done
}
still() { # neither window changes within a second
  local n
  dump cells
  for n in 0 1; do cell_picture "$work/a$n.ppm" $n; done
  sleep 1
  for n in 0 1; do
    cell_picture "$work/b$n.ppm" $n
    cmp -s "$work/a$n.ppm" "$work/b$n.ppm" || return 1
  done
}
streams() { sim_command streams IPC-Play; }
playback_streams() { streams | tr ';' '\n' | grep -c ',playback,' || true; }
two_streams() { [ "$(playback_streams)" -ge 2 ]; }
both_paused() { [ "$(streams | tr ';' '\n' | grep ',playback,' | grep -c 'paused=1')" -ge 2 ]; }
# rate <seconds>: played seconds per wall-clock second, the median over five readings about that far
# apart (each reading takes a moment of its own, which its interval includes). Recordings have gaps
# and a left-out segment now and then; the time jumps over them, which the median leaves out.
rate() {
  local k readings=""
  for k in 1 2 3 4 5; do
    [ "$k" = 1 ] || sleep "$1"
    readings="$readings $(played) $(date +%s.%N)"
  done
  python3 -c '
import statistics, sys
v = list(map(float, sys.argv[1:]))
pairs = list(zip(v[0::2], v[1::2]))
print("%.2f" % statistics.median((p1 - p0) / (t1 - t0) for (p0, t0), (p1, t1) in zip(pairs, pairs[1:])))' $readings
}
press_tool() { local x y; dump tools; read -r x y <<<"$(tool_button "$1")" || fail "no tool button $1"; abs_click "$x" "$y"; }

# await_mp4 <what> <file to leave out>: waits for an MP4 in the download folder that FFmpeg reads;
# sets $file.
await_mp4() {
  local leave="$2"
  file_of() { find "$downloads" -type f -name '*.mp4' ! -name '*.part.*' ! -path "${leave:-/none}" -print | head -n 1; }
  has_download() { [ -n "$(file_of)" ]; }
  wait_for 120 "$1" has_download
  file="$(file_of)"
  wait_for 120 "FFmpeg to read $file" readable
}
duration_of() { ffprobe -v error -show_entries format=duration -of csv=p=0 "$file" 2>/dev/null; }
readable() { local d; d="$(duration_of)"; [ -n "$d" ] && [ "$d" != "N/A" ]; }
# probe_length <seconds> <tolerance>: the length of $file.
probe_length() {
  local duration; duration="$(duration_of)"
  step "probe $file: ${duration}s, expected ${1}s"
  python3 -c 'import sys; d,e,t=map(float,sys.argv[1:]); sys.exit(0 if abs(d-e) <= t else 1)' "$duration" "$1" "$2" \
    || fail "the file lasts ${duration}s, not ${1}s"
}
snap() { [ -n "${E2E_SHOTS:-}" ] && import -window root "$work/step-$1.png" 2>/dev/null || true; }

# download_through_drop: the second result row downloads while its channel is held back, the
# device drops; the row says why it waits, the device logs in again and the download starts
# anew and ends in a whole file FFmpeg reads with the recording's length.
download_through_drop() {
  step "download the second recording through a device drop"
  local before status
  before="$(find "$downloads" -type f -name '*.mp4' ! -name '*.part.*' | sort)"
  sim_command stream-stall IPC-Play 0 on >/dev/null || fail "the simulator refused stream-stall"
  sim_command stream-stall IPC-Play 1 on >/dev/null || fail "the simulator refused stream-stall"
  # The results window comes back to the front from its button on the page.
  WX=$main_x; WY=$main_y
  click 164 746
  wait_for 30 "the results window" find_window 560 700 380 520
  dump results
  local at dx dy
  at="$(python3 - "$dump" "$download_tip" <<'PY'
import json, sys
buttons = []
for window in json.load(open(sys.argv[1]))["windows"]:
    if window["class"] != "CSeachResultsDialog":
        continue
    for w in window["widgets"]:
        if w["class"] == "QPushButton" and w.get("tooltip") == sys.argv[2] and w["visible"]["w"] > 0:
            buttons.append(w["rect"])
buttons.sort(key=lambda r: r["y"])
if len(buttons) < 2:
    sys.exit(1)
r = buttons[1]
print("%d %d" % (r["x"] + r["w"] // 2, r["y"] + r["h"] // 2))
PY
)" || fail "no second download button in the results"
  read -r dx dy <<<"$at"
  abs_click "$dx" "$dy"
  download_open() { sim_command streams IPC-Play | tr ';' '\n' | grep ',download,' | grep -q 'attached=1'; }
  wait_for 60 "the download stream to open on the device" download_open
  sim_command drop IPC-Play >/dev/null || fail "the simulator refused the drop"
  # The row's status under its bar (the texts of the visible status labels of the list).
  row_status() {
    dump probe
    python3 - "$dump" <<'PY'
import json, sys
for window in json.load(open(sys.argv[1]))["windows"]:
    if window["class"] != "CDownloadDialog":
        continue
    for w in window["widgets"]:
        if w.get("name") == "lblStatus" and w["visible"]["w"] > 0 and w.get("text"):
            print(w["text"])
            sys.exit(0)
sys.exit(1)
PY
  }
  says_why() { status="$(row_status)" && [ -n "$status" ]; }
  wait_for 60 "the download row to say why it waits" says_why
  step "the row says: $status"
  sim_command stream-stall IPC-Play 0 off >/dev/null
  sim_command stream-stall IPC-Play 1 off >/dev/null
  # The file grows while it is written: it is done when FFmpeg reads the recording's whole length.
  whole_file() {
    file="$(comm -13 <(echo "$before") <(find "$downloads" -type f -name '*.mp4' ! -name '*.part.*' | sort) | head -n 1)"
    [ -n "$file" ] && readable \
      && python3 -c 'import sys; sys.exit(0 if float(sys.argv[1]) >= float(sys.argv[2]) - 1 else 1)' \
        "$(duration_of)" $((segment - gap))
  }
  wait_for 180 "the download to start again and end in a whole file FFmpeg reads" whole_file
  probe_length $((segment - gap)) 1
  local frames
  frames="$(ffprobe -v error -count_frames -select_streams v:0 -show_entries stream=nb_read_frames -of csv=p=0 "$file")"
  [ -n "$frames" ] && [ "$frames" -ge 100 ] || fail "the file holds too few video frames: ${frames:-none}"
}

# download_button <n>: centre of the n-th download button (from 0, top down) of the results.
download_button() { dump results && ui tipbutton "$dump" CSeachResultsDialog "$download_tip" "$1"; }
# list_pause <n>: centre of the pause button of row n (from 0) of the download list.
list_pause() {
  dump list
  python3 - "$dump" "$1" <<'PY'
import json, sys
buttons = []
for window in json.load(open(sys.argv[1]))["windows"]:
    if window["class"] != "CDownloadDialog":
        continue
    for w in window["widgets"]:
        if w.get("name") == "btnPause" and w["visible"]["w"] > 0:
            buttons.append(w["rect"])
buttons.sort(key=lambda r: r["y"])
n = int(sys.argv[2])
if len(buttons) <= n:
    sys.exit(1)
r = buttons[n]
print("%d %d" % (r["x"] + r["w"] // 2, r["y"] + r["h"] // 2))
PY
}

# pause_and_resume_two: two more recordings go into the list, held back at the device; the first
# is paused (the second starts), resumed while the second runs, and both end in whole files. Meanwhile
# the window manager's close asks, naming them, and Cancel leaves them running.
pause_and_resume_two() {
  step "pause and resume one of two downloads"
  local before at x y
  before="$(find "$downloads" -type f -name '*.mp4' ! -name '*.part.*' | sort)"
  sim_command stream-stall IPC-Play 0 on >/dev/null || fail "the simulator refused stream-stall"
  sim_command stream-stall IPC-Play 1 on >/dev/null || fail "the simulator refused stream-stall"
  WX=$main_x; WY=$main_y
  click 164 746
  wait_for 30 "the results window" find_window 560 700 380 520
  for n in 2 3; do
    at="$(download_button $n)" || fail "no download button in result row $((n + 1))"
    read -r x y <<<"$at"
    abs_click "$x" "$y"
  done
  # Download streams at the device, "id:ch=...,download,...": the attached ones.
  download_streams() { sim_command streams IPC-Play | tr ';' '\n' | grep ',download,' | grep 'attached=1'; }
  first_open() { first="$(download_streams | head -n 1 | cut -d: -f1)"; [ -n "$first" ]; }
  local first
  wait_for 60 "the first download stream to open" first_open
  # Both rows are in the list, the first one running: pause it, and the second one starts.
  rows_listed() { list_pause 1 >/dev/null; }
  wait_for 30 "both rows in the download list" rows_listed
  read -r x y <<<"$(list_pause 0)" || fail "no pause button in the first row"
  abs_click "$x" "$y"
  second_runs() { download_streams | grep 'paused=0' | cut -d: -f1 | grep -qvx "$first"; }
  wait_for 60 "the second download to open while the first is paused" second_runs
  snap paused
  # The window manager's close names the downloads it would leave; Cancel keeps both as they were.
  local question found="$WX $WY $WW $WH"
  python3 "$here/wmclose.py" "$main_wid" || fail "the main window could not be sent the window manager's close"
  wait_window CInformation
  question="$(ui text "$dump" CInformation labtext)"
  [[ "$question" == *"$(tr_key "Main.These downloads are not finished:")"* ]] \
    || fail "the window manager's close does not name the downloads: $question"
  click_widget CInformation btnCancel
  wait_gone CInformation
  read -r WX WY WW WH <<<"$found"
  kill -0 "$app_pid" 2>/dev/null || fail "the client ended after Cancel"
  second_runs || fail "the second download stopped after Cancel"
  step "the window manager's close named the downloads; Cancel kept them"
  read -r x y <<<"$(list_pause 0)" || fail "no pause button in the first row"
  abs_click "$x" "$y"
  sim_command stream-stall IPC-Play 0 off >/dev/null
  sim_command stream-stall IPC-Play 1 off >/dev/null
  # Two new files, each whole: FFmpeg reads the recording's length from both.
  both_whole() {
    local f n=0
    while read -r f; do
      [ -n "$f" ] || continue
      file="$f"
      readable && python3 -c 'import sys; sys.exit(0 if float(sys.argv[1]) >= float(sys.argv[2]) - 1 else 1)' \
        "$(duration_of)" $((segment - gap)) && n=$((n + 1))
    done <<<"$(comm -13 <(echo "$before") <(find "$downloads" -type f -name '*.mp4' ! -name '*.part.*' | sort))"
    [ "$n" -ge 2 ]
  }
  wait_for 240 "both downloads to end in whole files FFmpeg reads" both_whole
  local f
  while read -r f; do
    file="$f"
    probe_length $((segment - gap)) 1
  done <<<"$(comm -13 <(echo "$before") <(find "$downloads" -type f -name '*.mp4' ! -name '*.part.*' | sort))"
}

# stop_all: "Stop all" on the grid's tool bar; waits for the device's playback streams to end.
stop_all() {
  press_tool "$(tr_key "Quadrix.Stop all")"
  no_playback() { [ "$(playback_streams)" -eq 0 ]; }
  wait_for 60 "every playback stream to end" no_playback
}
# window0_active: closes the download list and the results where shown (they would cover the
# windows) and makes window 0 the active one.
window0_active() {
  local x y w h
  if shown CDownloadDialog; then
    click_widget CDownloadDialog close
    wait_gone CDownloadDialog
  fi
  if shown CSeachResultsDialog; then
    click_widget CSeachResultsDialog close
    wait_gone CSeachResultsDialog
  fi
  dump cells
  read -r x y w h <<<"$(widget rect CVideoWidget - 0)" || fail "no video window 0"
  abs_click $((x + w / 2)) $((y + h / 2))
}

# local_after_device: the first result row plays from the device in window 0, then a downloaded
# file is played from the download list in that same window while the device playback is still
# on: the file's picture shows and moves there, and the device's playback stream ends.
local_after_device() {
  step "a downloaded file plays in the window that plays from the device"
  local x y
  # What the earlier steps left playing (the second channel by time) ends first.
  stop_all
  window0_active
  WX=$main_x; WY=$main_y
  click 164 746
  wait_for 30 "the results window" find_window 560 700 380 520
  dump results
  read -r x y <<<"$(first_download "$(tr_key PlayBack.Play)")" || fail "no play button in the results"
  abs_click "$x" "$y"
  wait_for 30 "the results window to give way to the picture" gone CSeachResultsDialog
  one_stream() { [ "$(playback_streams)" -eq 1 ]; }
  wait_for 60 "one playback stream at the simulator" one_stream
  wait_for 60 "the device's picture in window 0" cell_moves 0
  press_tool "$(tr_key "Quadrix.Download list")"
  wait_window CDownloadDialog
  click_tab "$(tr_key PlayBack.Exported)"
  # The newest exported row: the whole recording downloaded last, long enough to watch.
  played_row() {
    dump list
    python3 - "$dump" <<'PY'
import json, sys
found = []
for window in json.load(open(sys.argv[1]))["windows"]:
    if window["class"] != "CDownloadDialog":
        continue
    for w in window["widgets"]:
        if w["class"] == "QPushButton" and w["name"] == "btnPlay" and w["visible"]["w"] > 0:
            found.append(w["rect"])
if not found:
    sys.exit(1)
r = max(found, key=lambda r: r["y"])
print("%d %d" % (r["x"] + r["w"] // 2, r["y"] + r["h"] // 2))
PY
  }
  wait_for 30 "a play button on the exported rows" played_row
  read -r x y <<<"$(played_row)"
  abs_click "$x" "$y"
  click_widget CDownloadDialog close
  wait_gone CDownloadDialog
  no_stream() { [ "$(playback_streams)" -eq 0 ]; }
  wait_for 60 "the device's playback stream to end" no_stream
  wait_for 60 "the file's picture in window 0" cell_moves 0
  snap local
}
# cell_moves <n>: the n-th video window shows colour and changes within a second.
cell_moves() {
  dump cell
  cell_picture "$work/m0.ppm" "$1"
  python3 "$here/ppmcheck.py" colourful "$work/m0.ppm" >/dev/null || return 1
  sleep 1
  cell_picture "$work/m1.ppm" "$1"
  python3 "$here/ppmcheck.py" differ "$work/m0.ppm" "$work/m1.ppm" >/dev/null
}

# time_playback_while_downloading: the first channel downloads (its stream held back at the
# device) while both channels are played by time: the second plays, the first window names its
# channel and says why it waits; once the download ends the first plays as well.
time_playback_while_downloading() {
  step "time playback of two channels while the first one downloads"
  local x y
  stop_all
  # The first recording again: a second file of its own, newer than this mark.
  touch "$work/before-wait"
  sim_command stream-stall IPC-Play 0 on >/dev/null || fail "the simulator refused stream-stall"
  WX=$main_x; WY=$main_y
  click 164 746
  wait_for 30 "the results window" find_window 560 700 380 520
  dump results
  read -r x y <<<"$(first_download "$download_tip")" || fail "no download button in the results"
  abs_click "$x" "$y"
  # Its file is in the folder: the list asks before it writes a second one.
  local question found="$WX $WY $WW $WH"
  wait_window CInformation
  question="$(ui text "$dump" CInformation labtext)"
  [[ "$question" == *"$(tr_key "PlayBack.This record was downloaded already:")"* ]] \
    || fail "downloading a downloaded record again does not ask: $question"
  click_widget CInformation btnOk
  wait_gone CInformation
  read -r WX WY WW WH <<<"$found"
  download_open() { sim_command streams IPC-Play | tr ';' '\n' | grep ',download,' | grep -q 'attached=1'; }
  wait_for 60 "the download stream to open on the device" download_open
  wait_window CDownloadDialog
  # Window 0 active and idle: the page shows the time bar again.
  window0_active
  dump bar
  read -r bar_l bar_t bar_w bar_h <<<"$(widget rect CQuadrixTimeBar)" || fail "no time bar on the page"
  xdotool mousemove "$(bar_x $start)" $((bar_t + 22)) click --repeat 2 --delay 80 1
  one_stream() { [ "$(playback_streams)" -eq 1 ]; }
  wait_for 60 "the second channel to play" one_stream
  local waits title
  waits="$(tr_key "PlayBack.This channel is being downloaded (download list).")"
  window_says() { dump probe && [[ "$(widget text CVideoWidget - 0)" == "$waits"* ]]; }
  wait_for 30 "window 0 to say that its channel downloads" window_says
  title="$(widget text QLabel quadrixTitle 0)" || true
  step "window 0 ($title): $(widget text CVideoWidget - 0 | tr '\n' ' ')"
  [ -n "$title" ] || fail "the waiting window has no title"
  sim_command stream-stall IPC-Play 0 off >/dev/null
  two_streams_now() { [ "$(playback_streams)" -eq 2 ]; }
  wait_for 120 "the first window to play once the download ended" two_streams_now
  no_download() { ! sim_command streams IPC-Play | tr ';' '\n' | grep -q ',download,'; }
  wait_for 60 "the download to end at the device" no_download
  written() { [ -n "$(find "$downloads" -type f -name '*.mp4' ! -name '*.part.*' -newer "$work/before-wait" -size +100k)" ]; }
  wait_for 60 "the downloaded file" written
  wait_for 60 "both pictures to move" moving
  quiet() { dump probe && [ -z "$(widget text CVideoWidget - 0)" ]; }
  wait_for 30 "window 0's notice to go" quiet
}

e2e_start_sim
step "start the client"
e2e_start_client
step "log in"
e2e_login
main_x=$WX; main_y=$WY; main_wid=$WID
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
step "expand the tree and tick both channels"
click $tree_x $tree_root_y
wait_for 20 "the device row" region_changed "$work/page0.ppm" 0 30 210 300
shot "$work/tree1.ppm" 0 150 210 100
click $((tree_x + 14)) $((tree_root_y + tree_row))
wait_for 20 "the channel rows" region_changed "$work/tree1.ppm" 0 150 210 100
for row in 2 3; do
  shot "$work/tree2.ppm" 0 150 210 100
  click 84 $((tree_root_y + row * tree_row))
  wait_for 20 "the tick of channel $((row - 1))" region_changed "$work/tree2.ppm" 0 150 210 100
done
snap ticked

step "put the search on yesterday (the day section of the start time, one step down)"
e2e_playback_yesterday
snap yesterday

step "search"
e2e_playback_search
snap searched

step "play both channels by time from 01:00:00 (double click on the time bar)"
start=3600
xdotool mousemove "$(bar_x $start)" $((bar_t + 22)) click --repeat 2 --delay 80 1
wait_for 60 "two playback streams at the simulator" two_streams
wait_for 60 "both pictures to move" moving
p0="$(played)" || fail "no played time on the time bar"
step "played time $p0 s"
python3 -c 'import sys; sys.exit(0 if abs(int(sys.argv[1]) - int(sys.argv[2])) <= 900 else 1)' "$p0" "$start" \
  || fail "played time $p0 is far from the chosen $start"
advanced() { local p; p="$(played)" && [ "$p" -gt "$p0" ]; }
wait_for 30 "the played time to advance" advanced

step "snapshot of a playing window: the file is written where the settings say and reads back"
snapshot_taken() { find "$work/pictures" -type f -name '*.jpg' -size +1k 2>/dev/null | head -n 1; }
press_snapshot() {
  local x y
  dump snapshot
  read -r x y <<<"$(tool_button "$(sed -n 's/^Quadrix\.Snapshot=//p' "$LUMORA_DIST/Language/English.ini" | head -n 1)")" \
    || fail "no snapshot button on the playing window"
  abs_click "$x" "$y"
}
press_snapshot
has_snapshot() { [ -n "$(snapshot_taken)" ]; }
wait_for 30 "the snapshot file in $work/pictures" has_snapshot
shot_file="$(snapshot_taken)"
size="$(ffprobe -v error -show_entries stream=width,height -of csv=p=0 "$shot_file" 2>/dev/null)" \
  || fail "the snapshot $shot_file does not read as a picture"
step "snapshot $shot_file: $size"
[[ "$size" =~ ^[0-9]+,[0-9]+$ ]] || fail "the snapshot $shot_file has no picture size"

step "pause stops both windows"
press_tool Pause
wait_for 30 "both streams paused at the simulator" both_paused
wait_for 30 "both pictures to stand still" still
press_tool Pause
wait_for 30 "both pictures to move again" moving

step "normal speed, then 4x"
r1="$(rate 2)"
press_tool Faster
press_tool Faster
sleep 2
r4="$(rate 2)"
step "played seconds per second: ${r1} at 1x, ${r4} at 4x"
python3 -c 'import sys; r1,r4=map(float,sys.argv[1:]); sys.exit(0 if 0.5 <= r1 <= 2.0 and 2.5 <= r4/max(r1,0.1) <= 6.0 else 1)' "$r1" "$r4" \
  || fail "4x does not play about four times as fast (${r1} and ${r4})"

step "seek to 05:00:00 with a click on the time bar"
target=18000
abs_click "$(bar_x $target)" $((bar_t + 22))
near_target() { local p; p="$(played)" && [ "$p" -ge $((target - 900)) ] && [ "$p" -le $((target + 900)) ]; }
wait_for 60 "the played time near the seek target" near_target

step "export a 10-second clip with the time clip dialog"
# A slot of the recording the active window plays now: 10 seconds well inside it.
p="$(played)" || fail "no played time"
from=$(( (p / segment) * segment + 20 ))
to=$((from + 10))
hms() { printf '%d %d %d' $(($1 / 3600)) $(($1 / 60 % 60)) $(($1 % 60)); }
read -r fh fm fs <<<"$(hms $from)"
read -r th tm ts <<<"$(hms $to)"
step "clip $(printf '%02d:%02d:%02d' $fh $fm $fs) to $(printf '%02d:%02d:%02d' $th $tm $ts)"
press_tool "Time clip download"
wait_for 30 "the time clip dialog" find_window 150 400 90 300
dump clip
read -r ex ey ew eh <<<"$(widget rect QTimeEdit EndTimeEdit)" || fail "no end time editor"
read -r sx sy sw sh <<<"$(widget rect QTimeEdit StartTimeEdit)" || fail "no start time editor"
# The editors step the section under the cursor; Tab moves to the next section. Start from
# 00:00:00 up, end from 23:59:59 down.
steps() { [ "$2" -gt 0 ] && xdotool key --delay 15 --repeat "$2" "$1"; true; }
abs_click $((sx + 8)) $((sy + sh / 2))
steps Up $fh; xdotool key Tab; steps Up $fm; xdotool key Tab; steps Up $fs
abs_click $((ex + 8)) $((ey + eh / 2))
steps Down $((23 - th)); xdotool key Tab; steps Down $((59 - tm)); xdotool key Tab; steps Down $((59 - ts))
snap clip
read -r bx by bw bh <<<"$(widget rect QPushButton btnDownSeleted)" || fail "no download button"
abs_click $((bx + bw / 2)) $((by + bh / 2))
await_mp4 "the clip" ""
clip="$file"
probe_length 10 2

step "show the results"
WX=$main_x; WY=$main_y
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
# The first row's download button, found by its tool tip in the widget dump (the topmost one).
dump results
at="$(first_download "$download_tip")" || fail "no download button in the results"
read -r dx dy <<<"$at"
abs_click "$dx" "$dy"
# The list opens beside the results (narrowed into the room there when the screen is small).
wait_window CDownloadDialog
read -r rx ry rw rh < <(ui geometry "$dump" CSeachResultsDialog) || fail "no results window in the dump"
[ "$WX" -ge "$((rx + rw - 2))" ] || [ "$((WX + WW))" -le "$((rx + 2))" ] \
  || [ "$WY" -ge "$((ry + rh - 2))" ] || [ "$((WY + WH))" -le "$((ry + 2))" ] \
  || fail "the download list covers the results (list at $WX,$WY ${WW}x$WH; results at $rx,$ry ${rw}x$rh)"
snap list
await_mp4 "the downloaded recording" "$clip"
probe_length $((segment - gap)) 1
frames="$(ffprobe -v error -count_frames -select_streams v:0 -show_entries stream=nb_read_frames -of csv=p=0 "$file")"
[ -n "$frames" ] && [ "$frames" -ge 100 ] || fail "the file holds too few video frames: ${frames:-none}"
download_through_drop
pause_and_resume_two
local_after_device
time_playback_while_downloading
step "passed"
