#!/usr/bin/env bash
# The program's close with every kind of playing window open, end to end: the real program in a
# virtual X display against the device simulator, driven only by mouse and keyboard events sent
# from outside (xdotool). Live View 1 plays a channel and talks to the camera from its tree, and is
# dragged out into a detached window; the playback page plays the camera by time; the camera's
# alarm input brings up the e-map window and the alarm video pop-up (which plays the linked
# channel), and a click on the camera's icon plays it in the e-map's pop-up. Then the title row's
# close and OK: the program must end by the close (status 773, 5 to the shell) without a crash
# dump, having written LastPage.xml and preview.xml (read back), and every stream and the talk must
# be gone from the camera.
# The close is walked twice more after new starts, each bringing the detached live page back in
# its window: with the e-map window and the alarm pop-up up (the camera untouched on the map) just
# after the camera dropped every connection, closed by the window manager (LastPage.xml read back
# keeps the detached page again), and with the e-map video playing after the camera refused the
# login (its password changed). Between the two, SIGTERM ends the program with a live recording
# (the detached window's record button), the talk, the e-map video and the alarm pop-up running
# (status 0, the session written, the operation log saying so, the recording whole and indexed
# with the length it plays).
# Environment: LUMORA_DIST, E2E_SETUP.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
# Room beside the main window for the detached one.
export E2E_SCREEN="${E2E_SCREEN:-2200x1400}"
. "$here/e2e_lib.sh"
e2e_enter_display "${BASH_SOURCE[0]}"

addr="$(random_loopback)"
cam="Cam-Close"
e2e_make_tree "  <Device id=\"$cam\" type=\"1\" sdk=\"0\" address=\"$addr\" port=\"$(free_port "$addr")\" mac=\"00-1A-2B-00-00-1C\"
          channels=\"4\" alarmIn=\"1\" alarmOut=\"1\">
    <User name=\"admin\" password=\"demo1234\"/>
    <Talk audioType=\"0\" bits=\"16\" rate=\"8000\"/>
    <Resolution current=\"true\">640*360</Resolution>
    <Records segment=\"120\" gap=\"10\" days=\"400\" emptyDays=\"2\"/>
  </Device>"
data="$dist/Organization"
export LUMORA_WIDGET_DUMP="$work/dumps"
mkdir -p "$LUMORA_WIDGET_DUMP"
# The talk's microphone: a tone instead of a sound card.
export LUMORA_PLAYSDK_TEST_TONE=440
# The close keeps the tabs and windows for the next start, which restores them.
e2e_set_config Basic Init 2
e2e_set_config Basic RecoverPreview true
e2e_set_config Alarm PopEmap true
e2e_set_config Alarm PopDialog true
e2e_set_config Storage Record 2 # MP4: its fragments show the recording growing
device_id="$(e2e_device_id "$addr")"
[ -n "$device_id" ] || fail "the camera is not in data.xml"
# Its alarm input shows the e-map and opens channel 2 in the pop-up's first window.
e2e_alarm_link "$device_id" 'AlarmRecord="0" TimeBefore="0" TimeAfter="0" Emap="1" Capture="0" Sound="0" WndCount="4" Open="1"' \
  "<Policy DevID=\"$device_id\" Channel=\"1\" window=\"0\" Prepoint=\"0\" stayTime=\"3600\" Decoder=\"0\" DecoderChanner=\"0\" Stream=\"2\"/>"
# A map with the camera's first channel and its alarm input on it.
mkdir -p "$data/maps"
convert -size 800x600 xc:'#2f5f8f' -fill '#d0d8e0' -draw 'rectangle 100,100 700,500' "png:$data/maps/floor.png"
cat >"$data/maps/map.info" <<XML
<EMAPDATA>
<GlobalID id="10001"/>
<IMGINFO><IMG id="10001" name="Ground floor" image="floor.png" desc="" parentid="0"/></IMGINFO>
<MAPINFO><SCENE id="10001"><IDEV id="$device_id" channel="0" channelType="1" posx="300" posy="250"/><IDEV id="$device_id" channel="0" channelType="0" posx="500" posy="400"/></SCENE></MAPINFO>
</EMAPDATA>
XML
chmod 600 "$data/maps/map.info"

streams() { sim_command streams "$cam" | awk '{print $2}'; }
stream_kinds() { sim_command streams "$cam" | cut -d' ' -f3- | tr ';' '\n'; }
live_streams() { stream_kinds | grep -c 'live,' || true; }
playbacks() { stream_kinds | grep -c ',playback,' || true; }
sessions() { sim_command sessions "$cam" | awk '{print $2}'; }
talk_packets() { sim_command talk "$cam" | sed -n 's/.*packets=\([0-9]*\).*/\1/p'; }
at_main() { dump main; read -r WX WY WW WH < <(ui geometry "$dump" FatherTabWidget); }
# The crash dump goes into the program's working folder.
cd "$work"
dump_file="$work/Test.dmp"

# close_program <round> [wm]: the title row's close button and the question's OK, or with "wm" the
# window manager's close of the main window (wmclose.py; OK when it asks); the program must end
# by the close, with no crash dump, LastPage.xml and preview.xml written at this close.
close_program() {
  local round=$1 road=${2:-button}
  touch "$work/close.mark"
  if [ "$road" = wm ]; then
    at_main
    local main_id
    main_id="$(windows | awk -v x="$WX" -v y="$WY" -v w="$WW" -v h="$WH" '$2==x && $3==y && $4==w && $5==h {print $1; exit}')"
    [ -n "$main_id" ] || fail "$round: no X window at the main window's place"
    python3 "$here/wmclose.py" "$main_id" || fail "$round: the main window could not be sent the window manager's close"
    # It asks only when work would end with the program; else the program ends (gone, or a
    # zombie until it is waited for).
    ended() { local state; state="$(ps -o stat= -p "$app_pid" 2>/dev/null)" || return 0; [[ "$state" == Z* ]]; }
    if ! poll_for 45 ended; then
      wait_window CInformation
      click_widget CInformation btnOk
    fi
  else
    click_widget FatherTabWidget titleClose painted
    wait_window CInformation
    click_widget CInformation btnOk
  fi
  e2e_wait_exit 90
  if [ -e "$dump_file" ]; then
    head -n 20 "$dump_file" >&2
    fail "$round: the close left a crash dump (status $app_status)"
  fi
  if [ "$road" = wm ]; then
    [ "$app_status" = 0 ] || [ "$app_status" = 5 ] || fail "$round: the client ended with status $app_status after the window manager's close"
  else
    [ "$app_status" = 5 ] || fail "$round: the client ended with status $app_status, not by the close (773, 5 to the shell)"
  fi
  for f in LastPage.xml preview.xml; do
    [ "$data/$f" -nt "$work/close.mark" ] || fail "$round: $f was not written at the close"
  done
  step "$round: closed ($road), no crash dump, LastPage.xml and preview.xml written"
}
# check_detached <round>: LastPage.xml, read back, keeps Live View 1 in a detached window.
check_detached() {
  python3 - "$data/LastPage.xml" <<'PY' || fail "$1: LastPage.xml does not keep the detached window"
import sys
import xml.etree.ElementTree as ET
pages = [(int(p.get("No")), [int(t.get("tabType")) for t in p.iter("Tab")]) for p in ET.parse(sys.argv[1]).getroot().iter("Page")]
if not any(no >= 0 and 2 in tabs for no, tabs in pages):
    sys.exit("LastPage.xml has no detached live page: %s" % pages)
PY
}
# detached_back: the start brought Live View 1 back in its detached window.
detached_back() {
  wait_window ChildTabWidget
  wait_for 30 "Live View 1 in the detached window" tab_shown "$live_title"
}
# check_documents <round>: what the close wrote, read back: the main window's playback page in
# LastPage.xml, the live window's channel in preview.xml.
check_documents() {
  python3 - "$data/LastPage.xml" "$data/preview.xml" "$device_id" <<'PY' || fail "$1: the documents do not hold the windows"
import sys
import xml.etree.ElementTree as ET
last, preview, dev = sys.argv[1:]
pages = [(int(p.get("No")), [int(t.get("tabType")) for t in p.iter("Tab")]) for p in ET.parse(last).getroot().iter("Page")]
if not any(no == -1 and 7 in tabs for no, tabs in pages):
    sys.exit("LastPage.xml has no playback page in the main window: %s" % pages)
wnds = [w.attrib for w in ET.parse(preview).getroot().iter("Wnd")]
if not any(w["DevID"] == dev and w["ChannelNo"] == "0" and w["WndNo"] == "0" for w in wnds):
    sys.exit("preview.xml does not hold channel 1 in window 1: %s" % wnds)
PY
}
# nothing_runs: the camera sends no stream (live, playback or talk) any more.
nothing_runs() { [ "$(streams)" = 0 ]; }

# start_client: starts the program and logs in; the main window's place in WX WY.
start_client() {
  e2e_start_client
  e2e_login
  wait_window FatherTabWidget
  logged_in() { [[ "$(sessions)" =~ ^[1-9] ]]; }
  wait_for 90 "the camera to be logged in" logged_in
}
# raise_alarm: the camera's alarm input brings up the e-map window and the alarm pop-up, which
# plays the linked channel.
raise_alarm() {
  sim_command alarm "$cam" 0 0 on >/dev/null || fail "the simulator refused the alarm"
  wait_window CEMapDlg
  wait_window CAlarmVideoDlg
  popup_plays() { stream_kinds | grep -q 'live,ch=1'; }
  wait_for 90 "the alarm pop-up's stream of channel 2" popup_plays
  # The pop-up comes up over the main window and the e-map window: dragged down by its title row
  # until the main window's title row and the e-map window's list and map show.
  read -r ax ay aw ah < <(ui geometry "$dump" CAlarmVideoDlg)
  drag $((ax + aw / 2 - 150)) $((ay + 8)) $((ax + aw / 2 - 150)) $((ay + 8 + 640))
  moved() { dump probe && [ "$(ui geometry "$dump" CAlarmVideoDlg | awk '{print $2}')" -ge $((ay + 600)) ]; }
  wait_for 30 "the alarm pop-up to move down" moved
}
# emap_video: the camera's row in the e-map window's list centres the map on it; a click on its
# icon at the view's middle plays it in the e-map's pop-up.
emap_video() {
  click_entry "Ground floor"
  xdotool key Right
  click_entry "$cam CH1"
  dump view
  read -r vx vy vw vh < <(ui rect "$dump" CEMapDlg emapWindowView) || fail "no map view in the e-map window"
  # The camera's label: the dark box on the light floor nearest the view's middle.
  read -r lx ly < <(import -window root -depth 8 -crop "${vw}x${vh}+${vx}+${vy}" +repage ppm:- | python3 -c '
import sys
data = sys.stdin.buffer.read()
head = data.split(b"\n", 3)
w, h = (int(v) for v in head[1].split())
px = head[3]
cx, cy = w // 2, h // 2
best = None
for y in range(max(0, cy - 150), min(h, cy + 150)):
    for x in range(max(0, cx - 200), min(w, cx + 200)):
        i = 3 * (y * w + x)
        if max(px[i], px[i + 1], px[i + 2]) < 90:
            d = (x - cx) ** 2 + (y - cy) ** 2
            if best is None or d < best[0]:
                best = (d, x, y)
if best is None:
    sys.exit(1)
# The middle of that label: its dark pixels in the same row band.
_, bx, by = best
xs, ys = [], []
for y in range(max(0, by - 10), min(h, by + 11)):
    for x in range(max(0, bx - 160), min(w, bx + 161)):
        i = 3 * (y * w + x)
        if max(px[i], px[i + 1], px[i + 2]) < 90:
            xs.append(x)
            ys.append(y)
print((min(xs) + max(xs)) // 2, (min(ys) + max(ys)) // 2)') || fail "no camera label near the map view's middle"
  xdotool mousemove $((vx + lx)) $((vy + ly)) click 1
  popup_shown() { dump probe && ui geometry "$dump" CViewDialog >/dev/null; }
  wait_for 30 "the e-map's pop-up video" popup_shown
  read -r px py pw ph < <(ui geometry "$dump" CViewDialog)
  popup_shot() { import -window root -depth 8 -crop "$((pw - 40))x$((ph - 40))+$((px + 20))+$((py + 20))" +repage "ppm:$1" 2>/dev/null; }
  # The pop-up shares the live window's stream of the channel: its picture moves.
  emap_moving() {
    popup_shot "$work/emap_a.ppm" && sleep 0.5 && popup_shot "$work/emap_b.ppm" \
      && python3 "$here/ppmcheck.py" colourful "$work/emap_b.ppm" >/dev/null \
      && python3 "$here/ppmcheck.py" differ "$work/emap_a.ppm" "$work/emap_b.ppm" >/dev/null
  }
  wait_for 90 "a moving picture in the e-map's pop-up" emap_moving
}

e2e_start_sim
step "every window: start the client"
start_client

step "Live View 1 plays channel 1"
click_widget FatherTabWidget LiveView
wait_for 30 "the group in the live page's tree" entry_shown "Device Group"
click_entry "Device Group"
xdotool key Right
wait_for 90 "the camera in the tree" entry_shown "$cam"
click_entry "$cam"
xdotool key Right
wait_for 30 "the channel row" entry_shown "$cam CH1"
read -r chx chy < <(ui item "$dump" "$cam CH1")
xdotool mousemove "$chx" "$chy" click --repeat 2 --delay 80 1
one_live() { [ "$(live_streams)" -ge 1 ]; }
wait_for 90 "the channel's stream on the camera" one_live

step "talk to the camera from the tree's menu"
read -r dx dy < <(ui item "$dump" "$cam")
xdotool mousemove "$dx" "$dy" click 3
click_entry "$(tr_key LiveView.StartTalk)"
talks() { stream_kinds | grep -q ':talk,' && [ "$(talk_packets)" -gt 0 ]; }
wait_for 60 "the camera to hear the talk" talks

step "drag Live View 1 out into a detached window"
live_title="$(tr_key "Main.Live View") 1"
wait_for 30 "the live page's tab" tab_shown "$live_title"
read -r tx ty < <(ui tab "$dump" "$live_title")
at_main
drag "$tx" "$ty" "$((WX + 60))" "$((WY + WH + 40))"
wait_window ChildTabWidget

step "the playback page in the main window plays the camera by time"
at_main
click_widget FatherTabWidget Playback
wait_for 60 "the playback page" at FatherTabWidget playbackQuadrix
at_main
e2e_playback_tick 1
e2e_playback_yesterday
e2e_playback_search
bar_x() { echo $((bar_l + 6 + ($1 * (bar_w - 12)) / 86400)); }
xdotool mousemove "$(bar_x 3600)" $((bar_t + 22)) click --repeat 2 --delay 80 1
playing() { [ "$(playbacks)" -ge 1 ]; }
wait_for 60 "the playback stream on the camera" playing

step "the alarm: the e-map window and the alarm pop-up come up"
raise_alarm
step "the camera's video in the e-map's pop-up"
emap_video

step "every window: close"
talks || fail "the talk ended before the close"
close_program "every window"
check_documents "every window"
check_detached "every window"
wait_for 30 "the camera's streams and talk to end" nothing_runs

step "a drop: start again, the alarm brings up the e-map window (camera untouched) and the pop-up"
start_client
step "the detached window came back with Live View 1"
detached_back
raise_alarm
step "the camera drops every connection; the program logs in again"
logins=$(e2e_sim_logins)
sim_command drop "$cam" >/dev/null || fail "the simulator refused the drop"
again() { [ "$(e2e_sim_logins)" -gt "$logins" ]; }
wait_for 90 "the program to log in again after the drop" again
step "a drop: the window manager's close (the title row's) keeps the detached window too"
close_program "a drop" wm
check_detached "a drop"
wait_for 30 "the camera's streams and talk to end" nothing_runs

step "the system ends it: start again, record, talk, the alarm and the e-map video"
start_client
detached_back
step "a live recording from the record button of the detached window's cell"
detached_plays() { grid_cells 1 ChildTabWidget && grid_cell_moving 0; }
wait_for 90 "Live View 1 to play in the detached window" detached_plays
e2e_record_window 0 ChildTabWidget
wait_for 30 "the recording file" e2e_recording_file
recording="$(e2e_recording_file)"
case "$recording" in *.mp4) ;; *) fail "the recording is not an MP4: $recording" ;; esac
grown() { [ "$(e2e_mp4_fragments "$recording" | wc -l)" -ge 3 ]; }
wait_for 60 "the recording to grow by a few fragments" grown
wait_for 30 "the group in the live page's tree" entry_shown "Device Group"
if ! entry_shown "$cam"; then
  click_entry "Device Group"
  xdotool key Right
fi
wait_for 90 "the camera in the tree" entry_shown "$cam"
read -r dx dy < <(ui item "$dump" "$cam")
xdotool mousemove "$dx" "$dy" click 3
click_entry "$(tr_key LiveView.StartTalk)"
wait_for 60 "the camera to hear the talk" talks
raise_alarm
emap_video
talks || fail "the talk ended before SIGTERM"
step "SIGTERM: the close without a question, status 0, the session written, the log says so"
touch "$work/close.mark"
kill -TERM "$app_pid"
e2e_wait_exit 30
[ ! -e "$dump_file" ] || fail "SIGTERM left a crash dump"
[ "$app_status" = 0 ] || fail "the client ended with status $app_status after SIGTERM, not 0"
for f in LastPage.xml preview.xml; do
  [ "$data/$f" -nt "$work/close.mark" ] || fail "SIGTERM: $f was not written"
done
check_detached "SIGTERM"
step "SIGTERM: the recording is whole and indexed with the length that plays"
errors="$(ffprobe -v error -count_frames -select_streams v:0 -show_entries stream=nb_read_frames -of csv=p=0 \
  "$recording" 2>&1 >"$work/frames.txt")" || fail "SIGTERM: ffprobe cannot read the recording: $errors"
[ -z "$errors" ] || fail "SIGTERM: the recording is damaged: $errors"
frames="$(tr -dc 0-9 <"$work/frames.txt")"
[ "${frames:-0}" -gt 0 ] || fail "SIGTERM: ffprobe reads no picture of the recording"
errors="$(ffprobe -v error -show_entries format=duration -of csv=p=0 "$recording" 2>&1 >"$work/duration.txt")" \
  || fail "SIGTERM: ffprobe reads no length of the recording: $errors"
[ -z "$errors" ] || fail "SIGTERM: the recording is damaged: $errors"
played="$(cat "$work/duration.txt")"
echo "recorded $recording: $frames pictures, $played s"
python3 - "$data/StoryageInfo.db" "$recording" "$played" <<'PY' || fail "SIGTERM: the recording is not indexed as it plays"
import os, sqlite3, sys
path, played = os.path.realpath(sys.argv[2]), float(sys.argv[3])
db = sqlite3.connect("file:%s?mode=ro" % sys.argv[1], uri=True, timeout=5)
rows = [(s, e) for p, s, e in db.execute("SELECT filePath, startTime, endTime FROM ManualRecord")
        if os.path.realpath(p) == path]
if len(rows) != 1:
    sys.exit("%d rows of %s in ManualRecord" % (len(rows), path))
length = rows[0][1] - rows[0][0]
# Whole seconds in the index, and the last picture's moment in the file.
if abs(length - played) > 3:
    sys.exit("indexed %d s, plays %.1f s" % (length, played))
PY
python3 - "$data/ProcessInfo.db" <<'PY' || fail "SIGTERM: the operation log does not say the system ended the program"
import sqlite3, sys
db = sqlite3.connect(sys.argv[1])
tables = [r[0] for r in db.execute("SELECT name FROM sqlite_master WHERE type='table' AND name LIKE 'operater%'")]
rows = [r[0] for t in tables for r in db.execute('SELECT description FROM "%s"' % t)]
if not any("The system ended the program (SIGTERM)." in r for r in rows):
    sys.exit("operation log: %s" % rows[-5:])
PY
wait_for 30 "the camera's streams and talk to end" nothing_runs

step "a refused login: start again, the e-map video and the alarm pop-up play"
start_client
step "the detached window came back again"
detached_back
raise_alarm
emap_video
step "the camera's password changes and it drops: the login is refused"
sim_command password "$cam" admin "Changed-$RANDOM" >/dev/null || fail "the simulator refused the password change"
sim_command drop "$cam" >/dev/null || fail "the simulator refused the drop"
refused() { [[ "$(sim_command failures "$cam" admin)" =~ refused=[1-9] ]]; }
wait_for 90 "the camera to refuse the login" refused
close_program "a refused login"
wait_for 30 "the camera's streams and talk to end" nothing_runs

step "passed"
