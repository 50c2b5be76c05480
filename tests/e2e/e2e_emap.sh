#!/usr/bin/env bash
# The e-map end to end: the real program in a virtual X display against the device simulator,
# driven only by mouse and keyboard events sent from outside (xdotool). Adds a map from a PNG
# through the add picture dialog (a path of no file typed into it refused first) and its file
# chooser, opens it, drags the camera's first channel
# and its alarm input from the device tree onto the map and saves; map.info must then hold both,
# and the notice of the save covers none of the page's controls.
# The alarm input's linkage includes the e-map (alarmlink.xml written before the start, as the
# event configuration page would save it): raising that input through the simulator's control
# port brings the e-map window forward with the icon blinking; a click on the camera pops up its
# live video, which moves. The device ends a raised input after its hold time (10 s), so the
# blink is looked for at once, over more than one blink period, and the alarm raised anew when the
# window came too late to see it; the window opens over the middle of the main window, its list
# shows the rows of a long device name whole and the alarm input with its own icon; after the
# alarm ends the icon must read normal again. The
# camera's channel plays in a live window all along: the pop-up shares its stream, and closed
# and clicked again it must show the moving picture again.
# Environment: LUMORA_DIST, E2E_SETUP; E2E_SKIN=1 (dark, default) or 2 (light);
# E2E_ARTEFACTS=<folder> keeps the screenshots and dumps.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
. "$here/e2e_lib.sh"
e2e_enter_display "${BASH_SOURCE[0]}"

addr="$(random_loopback)"
# A long device name: the e-map window's list must show its alarm input's row whole.
cam="Lobby-Entrance-IPC"
e2e_make_tree "  <Device id=\"$cam\" type=\"1\" sdk=\"0\" address=\"$addr\" port=\"$(free_port "$addr")\" mac=\"00-1A-2B-00-00-0E\"
          channels=\"2\" alarmIn=\"1\" alarmOut=\"1\">
    <User name=\"admin\" password=\"demo1234\"/>
    <Resolution current=\"true\">640*360</Resolution>
  </Device>"
data="$dist/Organization"
english="$dist/Language/English.ini"
skin="${E2E_SKIN:-1}"
sed -i "s/^style=.*/style=$skin/" "$data/Config.ini"
export LUMORA_WIDGET_DUMP="$work/dumps"
mkdir -p "$LUMORA_WIDGET_DUMP"
artefacts="${E2E_ARTEFACTS:-$work/screens}"
mkdir -p "$artefacts"
e2e_set_config Alarm PopEmap true

device_id="$(python3 - "$data/data.xml" <<'PY'
import re, sys
m = re.search(r'<Device [^>]*\bID="(\d+)"', open(sys.argv[1], encoding="utf-8").read())
print(m.group(1) if m else "")
PY
)"
[ -n "$device_id" ] || fail "no device in data.xml"
# The alarm input's linkage: on, with the e-map, armed all week.
python3 - "$data/alarmlink.xml" "$device_id" <<'PY'
import sys
path, dev = sys.argv[1], sys.argv[2]
times = "".join('<Time Week="%d" BeginHour="0" BeginSec="0" BeginMin="0" EndHour="24" EndSec="0" EndMin="0"/>' % d
                for d in range(7))
open(path, "w", encoding="utf-8").write(
    '<?xml version="1.0" encoding="UTF-8"?>\n<AlarmLink>\n'
    '<AlarmDevice DevID="%s" Channel="0" ChannelType="1">\n'
    '<AlarmSensor AlarmRecord="0" TimeBefore="0" TimeAfter="0" Emap="1" Capture="0" Sound="0" WndCount="0" Open="1">%s'
    '</AlarmSensor>\n</AlarmDevice>\n</AlarmLink>\n' % (dev, times))
PY
floor="$work/floor plan.png"
convert -size 800x600 xc:'#2f5f8f' -fill '#d0d8e0' -draw 'rectangle 100,100 700,500' -fill '#2f5f8f' \
  -draw 'rectangle 120,120 680,480' "png:$floor"

look() {
  local name="emap-$skin-$1" result
  dump "$name"
  cp "$dump" "$artefacts/$name.json"
  import -window root "$artefacts/$name.png"
  result="$(ui check "$dump" "$english" "$2")" || fail "$name does not look finished: $result"
}
devices_on_map() { [ -f "$data/maps/map.info" ] && [ "$(grep -o '<IDEV ' "$data/maps/map.info" | wc -l)" = "$1" ]; }

e2e_start_sim
step "start the client"
e2e_start_client
e2e_login
wait_window FatherTabWidget

step "play the camera's first channel in a live window"
click_widget FatherTabWidget LiveView
wait_for 30 "the group in the live page's tree" entry_shown "Device Group"
click_entry "Device Group"
xdotool key Right
wait_for 90 "the device in the tree" entry_shown "$cam"
click_entry "$cam"
xdotool key Right
wait_for 30 "the channel row" entry_shown "$cam CH1"
read -r chx chy < <(ui item "$dump" "$cam CH1")
xdotool mousemove "$chx" "$chy" click --repeat 2 --delay 80 1
live_streams() { [ "$(sim_command streams "$cam" | awk '{print $2}')" = "$1" ]; }
wait_for 90 "the channel's stream on the device" live_streams 1

step "open the e-map page from a new tab's home tile"
wait_for 30 "the title row" at FatherTabWidget titleAddTab painted
read -r tx ty < <(ui find "$dump" FatherTabWidget titleAddTab painted)
xdotool mousemove "$tx" "$ty" click 1
click_widget FatherTabWidget E_Map
wait_for 60 "the e-map page" at FatherTabWidget newMapSource

step "add a map from a PNG (a typed path of no file refused first)"
e2e_emap_add_map "$floor" "Ground floor" "look dialog CEditMapSources" typed
[ -f "$data/maps/floor plan.png" ] || fail "the picture was not copied into the maps folder"

step "place the camera and its alarm input"
e2e_emap_place "$cam"
look page FatherTabWidget
if [ "$skin" = 2 ]; then
  # The light skin's tabs: nothing dark above a tab or at its corners (slanted tab outlines).
  python3 - "$dump" "$artefacts/emap-$skin-page.png" <<'PY' || fail "the light skin's tabs show dark edges"
import json, subprocess, sys
dump = json.load(open(sys.argv[1], encoding="utf-8"))
tabs = [t["rect"] for w in dump["windows"] if w["class"] == "FatherTabWidget" for b in w["widgets"]
        if b["kind"] == "tabbar" for t in b.get("tabs", [])]
if not tabs:
    sys.exit("no tabs in the dump")
dark = 0
for r in tabs:
    for (x, y, w, h) in ((r["x"], r["y"], r["w"], 3), (r["x"], r["y"] + r["h"] - 3, r["w"], 3),
                         (r["x"], r["y"] + r["h"] - 8, 8, 8), (r["x"] + r["w"] - 8, r["y"] + r["h"] - 8, 8, 8)):
        ppm = subprocess.run(["convert", sys.argv[2], "-crop", "%dx%d+%d+%d" % (w, h, x, y), "+repage", "-depth", "8",
                              "ppm:-"], capture_output=True).stdout
        px = ppm.split(b"\n", 3)[3]
        dark += sum(1 for i in range(0, len(px) - 2, 3) if max(px[i], px[i + 1], px[i + 2]) < 120)
print(dark)
sys.exit(1 if dark else 0)
PY
fi
click_widget FatherTabWidget saveBtn
wait_for 30 "map.info with the camera and the alarm input" devices_on_map 2
# The notice of the save stands over the map: inside the main window, off every control.
wait_window CHintDialog
look saved FatherTabWidget CHintDialog
grep -q 'channelType="1"' "$data/maps/map.info" || fail "no camera in map.info"
grep -q 'channelType="0"' "$data/maps/map.info" || fail "no alarm input in map.info"

step "raise the alarm input: the e-map window comes forward, the icon blinks"
# Scene offset of the camera from the alarm input (the view shows the map at scale 1).
read -r cam_dx cam_dy < <(python3 - "$data/maps/map.info" <<'PY'
import re, sys
text = open(sys.argv[1], encoding="utf-8").read()
pos = {}
for m in re.finditer(r"<IDEV\b[^>]*>", text):
    kind = re.search(r'channelType="(\d)"', m.group(0)).group(1)
    pos[kind] = (int(re.search(r'posx="(-?\d+)"', m.group(0)).group(1)), int(re.search(r'posy="(-?\d+)"', m.group(0)).group(1)))
print(pos["1"][0] - pos["0"][0], pos["1"][1] - pos["0"][1])
PY
)
# steady_white: the label's box shows neither alarm colour, four times over a second.
steady_white() {
  python3 - "$bx0" "$by0" "$bx1" "$by1" <<'PY'
import subprocess, sys, time
x0, y0, x1, y1 = (int(v) for v in sys.argv[1:5])
for shot in range(4):
    if shot:
        time.sleep(0.3)
    ppm = subprocess.run(["import", "-window", "root", "-crop", "%dx%d+%d+%d" % (x1 - x0 + 1, y1 - y0 + 1, x0, y0),
                          "+repage", "-depth", "8", "ppm:-"], capture_output=True).stdout
    px = ppm.split(b"\n", 3)[3]
    lit = sum(1 for i in range(0, len(px) - 2, 3) if px[i + 1] > 150 and px[i + 2] < 110)
    white = sum(1 for i in range(0, len(px) - 2, 3) if min(px[i], px[i + 1], px[i + 2]) > 200)
    if lit > 3 or white < 10:
        sys.exit(1)
PY
}
box=""
for attempt in 1 2 3; do
  wait_for 60 "the alarm accepted by the simulator" sim_command alarm "$cam" 0 0 on
  if [ "$attempt" = 1 ]; then
    wait_window CEMapDlg
    read -r ex ey ew eh < <(ui rect "$dump" CEMapDlg emapWindowView)
  fi
  if box="$(emap_blink_box "$ex" "$ey" "$ew" "$eh" 6)"; then break; fi
  step "no blink seen (the device may have ended the alarm already); raised again"
  sim_command alarm "$cam" 0 0 off >/dev/null || true
  box=""
done
[ -n "$box" ] || fail "the alarm icon never blinked yellow and green"
read -r bx0 by0 bx1 by1 <<<"$box"
step "the alarm input's label blinks at ($bx0,$by0)-($bx1,$by1)"
import -window root "$artefacts/emap-$skin-alarm.png"
step "the window's list: the map's rows whole, the alarm input with its own icon"
click_widget CEMapDlg m_structureTree
xdotool key Home Right
rows_shown() { dump probe && [ "$(ui rows "$dump" CEMapDlg m_structureTree)" -ge 3 ]; }
wait_for 30 "the map's rows in the window's list" rows_shown
# red_pixels <x y w h>: how many clearly red pixels that screen region shows (the alarm input
# icon's exclamation mark; the camera icon has none).
red_pixels() {
  import -window root -depth 8 -crop "$3x$4+$1+$2" +repage ppm:- | python3 -c '
import sys
data = sys.stdin.buffer.read()
px = data.split(b"\n", 3)[3]
print(sum(1 for i in range(0, len(px) - 2, 3) if px[i] > 180 and px[i + 1] < 110 and px[i + 2] < 110))'
}
# The camera is named by its channel's title, as the live windows name it.
for row in "$cam CH1" input; do
  if [ "$row" = input ]; then
    row="$(python3 - "$dump" "$cam:" <<'PY'
import json, sys
for window in json.load(open(sys.argv[1], encoding="utf-8"))["windows"]:
    if window["class"] == "CEMapDlg":
        for w in window["widgets"]:
            for e in w.get("entries", []):
                if e["text"].startswith(sys.argv[2]):
                    print(e["text"])
PY
)"
    [ -n "$row" ] || fail "no alarm input row in the e-map window's list"
  fi
  read -r rx ry rw rh < <(ui itemrect "$dump" "$row")
  red="$(red_pixels "$rx" "$ry" 24 "$rh")"
  if [ "$row" = "$cam CH1" ]; then
    [ "$red" -lt 3 ] || fail "the camera row '$row' shows a red icon ($red red pixels)"
  else
    [ "$red" -ge 3 ] || fail "the alarm input row '$row' shows no alarm input icon (no red in its icon)"
  fi
done
look window CEMapDlg

step "the alarm ends: the icon reads normal again"
sim_command alarm "$cam" 0 0 off >/dev/null || fail "the simulator refused to end the alarm"
wait_for 30 "the alarm icon in its normal colour" steady_white

step "click the camera: its live video pops up and moves"
xdotool mousemove $((bx0 + cam_dx + 15)) $(((by0 + by1) / 2 + cam_dy)) click 1
wait_for 30 "the pop-up video" find_window 290 310 190 210
popup_x=$WX; popup_y=$WY
moving() {
  WX=$popup_x; WY=$popup_y
  shot "$work/p1.ppm" 20 20 260 160 && sleep 0.5 && region_changed "$work/p1.ppm" 20 20 260 160 \
    && python3 "$here/ppmcheck.py" colourful "$work/now.ppm" >/dev/null
}
wait_for 90 "a moving picture in the pop-up" moving
import -window root "$artefacts/emap-$skin-popup.png"

step "close the pop-up from its menu and click the camera again: the picture comes back"
xdotool mousemove $((popup_x + 140)) $((popup_y + 90)) click 3
click_entry "$(tr_key Emap.close)"
gone_popup() { ! find_window 290 310 190 210; }
wait_for 30 "the pop-up to close" gone_popup
wait_for 30 "the live window's stream alone" live_streams 1
xdotool mousemove $((bx0 + cam_dx + 15)) $(((by0 + by1) / 2 + cam_dy)) click 1
wait_for 30 "the pop-up video again" find_window 290 310 190 210
popup_x=$WX; popup_y=$WY
wait_for 90 "a moving picture in the pop-up opened again" moving
step "passed"
