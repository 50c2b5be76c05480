#!/usr/bin/env bash
# The e-map end to end: the real program in a virtual X display against the device simulator,
# driven only by mouse and keyboard events sent from outside (xdotool). Adds a map from a PNG
# through the add picture dialog and its file chooser, opens it, drags the camera's first channel
# and its alarm input from the device tree onto the map and saves; map.info must then hold both.
# The alarm input's linkage includes the e-map (alarmlink.xml written before the start, as the
# event configuration page would save it): raising that input through the simulator's control
# port brings the e-map window forward with the icon blinking; a click on the camera pops up its
# live video, which moves.
# Environment: LUMORA_DIST, E2E_SETUP; E2E_ARTEFACTS=<folder> keeps the screenshots and dumps.
# Not registered with CTest yet: in the runs so far the alarm icon was white again before the
# colour check, so the steps after it (the pop-up video) have not run.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
. "$here/e2e_lib.sh"
e2e_enter_display "${BASH_SOURCE[0]}"

addr="$(random_loopback)"
e2e_make_tree "  <Device id=\"IPC-Map\" type=\"1\" sdk=\"0\" address=\"$addr\" port=\"$(free_port "$addr")\" mac=\"00-1A-2B-00-00-0E\"
          channels=\"2\" alarmIn=\"1\" alarmOut=\"1\">
    <User name=\"admin\" password=\"demo1234\"/>
    <Resolution current=\"true\">640*360</Resolution>
  </Device>"
data="$dist/Organization"
english="$dist/Language/English.ini"
export LUMORA_WIDGET_DUMP="$work/dumps"
mkdir -p "$LUMORA_WIDGET_DUMP"
artefacts="${E2E_ARTEFACTS:-$work/screens}"
mkdir -p "$artefacts"
e2e_set_config Alarm PopEmap true

device_id="$(e2e_device_id)"
[ -n "$device_id" ] || fail "no device in data.xml"
# The alarm input's linkage: on, with the e-map, armed all week.
e2e_alarm_link "$device_id" 'AlarmRecord="0" TimeBefore="0" TimeAfter="0" Emap="1" Capture="0" Sound="0" WndCount="0" Open="1"'
floor="$work/floor plan.png"
convert -size 800x600 xc:'#2f5f8f' -fill '#d0d8e0' -draw 'rectangle 100,100 700,500' -fill '#2f5f8f' \
  -draw 'rectangle 120,120 680,480' "png:$floor"

look() {
  local name="emap-$1" result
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

step "open the e-map page from its home tile"
click_widget FatherTabWidget E_Map
wait_for 60 "the e-map page" at FatherTabWidget newMapSource

step "add a map from a PNG"
e2e_emap_add_map "$floor" "Ground floor" "look dialog CEditMapSources"
[ -f "$data/maps/floor plan.png" ] || fail "the picture was not copied into the maps folder"

step "place the camera and its alarm input"
e2e_emap_place IPC-Map
look page FatherTabWidget
click_widget FatherTabWidget saveBtn
wait_for 30 "map.info with the camera and the alarm input" devices_on_map 2
grep -q 'channelType="1"' "$data/maps/map.info" || fail "no camera in map.info"
grep -q 'channelType="0"' "$data/maps/map.info" || fail "no alarm input in map.info"

step "raise the alarm input: the e-map window comes forward, the icon blinks"
wait_for 60 "the alarm accepted by the simulator" sim_command alarm IPC-Map 0 0 on
wait_window CEMapDlg
look window CEMapDlg
read -r ex ey ew eh < <(ui rect "$dump" CEMapDlg emapWindowView)
ax=$((ex + ew / 2)); ay=$((ey + eh / 2))
WX=0; WY=0
wait_for 20 "the alarm icon in its alarm colours" emap_label_in_alarm "$ax" "$ay"

step "click the camera: its live video pops up and moves"
xdotool mousemove $((ax - 180 + 10)) $((ay - 8)) click 1
wait_for 30 "the pop-up video" find_window 290 310 190 210
popup_x=$WX; popup_y=$WY
moving() {
  WX=$popup_x; WY=$popup_y
  shot "$work/p1.ppm" 20 20 260 160 && sleep 0.5 && region_changed "$work/p1.ppm" 20 20 260 160
}
wait_for 60 "a moving picture in the pop-up" moving
python3 "$here/ppmcheck.py" colourful "$work/now.ppm" >/dev/null || fail "the pop-up shows no picture"
import -window root "$artefacts/emap-popup.png"
step "done"
