#!/usr/bin/env bash
# The event configuration page end to end: the real program in a virtual X display against the
# device simulator, driven only by mouse and keyboard events sent from outside (xdotool). Picks the
# camera's alarm input, switches its linkage on, drags the camera's second channel onto the first
# window of the alarm grid, arms every day of the week through the section dialog's "copy to all
# days"; then picks a video channel with these edits unsaved: the page asks, Cancel stays with
# the input, Save writes the edits and shows the channel, and an edit of the channel is dropped by
# Discard on the way back to the input; alarmlink.xml must then hold exactly the input's linkage. The page and the dialog are checked
# for overlaps, cut texts, blank controls and raw keys on the way.
# Environment: LUMORA_DIST, E2E_SETUP; E2E_SKIN=1 (dark, default) or 2 (light);
# E2E_ARTEFACTS=<folder> keeps the screenshots and widget dumps there.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
. "$here/e2e_lib.sh"
e2e_enter_display "${BASH_SOURCE[0]}"

addr="$(random_loopback)"
e2e_make_tree "  <Device id=\"IPC-Arming\" type=\"1\" sdk=\"0\" address=\"$addr\" port=\"$(free_port "$addr")\" mac=\"00-1A-2B-00-00-0C\"
          channels=\"4\" alarmIn=\"1\" alarmOut=\"1\">
    <User name=\"admin\" password=\"demo1234\"/>
    <Resolution current=\"true\">640*360</Resolution>
  </Device>"
skin="${E2E_SKIN:-1}"
sed -i "s/^style=.*/style=$skin/" "$dist/Organization/Config.ini"
data="$dist/Organization"
english="$dist/Language/English.ini"
export LUMORA_WIDGET_DUMP="$work/dumps"
mkdir -p "$LUMORA_WIDGET_DUMP"
artefacts="${E2E_ARTEFACTS:-$work/screens}"
mkdir -p "$artefacts"

tr_key() { awk -F= -v k="$1" 'index($0, k "=") == 1 { print substr($0, length(k) + 2); exit }' "$english"; }
# look <name> <window class>: keeps a screenshot and the dump, and checks the window's widgets.
look() {
  local name="arming-$skin-$1" result
  dump "$name"
  cp "$dump" "$artefacts/$name.json"
  import -window root "$artefacts/$name.png"
  result="$(ui check "$dump" "$english" "$2")" || fail "$name does not look finished: $result"
}
# entry_box <text> <left>: "x y w h" of the first shown row with that text that starts at or right
# of the screen column left.
entry_box() {
  python3 - "$dump" "$1" "$2" <<'PY'
import json, sys
for window in json.load(open(sys.argv[1], encoding="utf-8"))["windows"]:
    for w in window["widgets"]:
        for e in w.get("entries", []):
            if e["text"] == sys.argv[2] and e["rect"]["x"] >= int(sys.argv[3]):
                r = e["rect"]; print(r["x"], r["y"], r["w"], r["h"]); sys.exit(0)
sys.exit(1)
PY
}
# tab_centre <text>: the centre of the tab with that title.
tab_centre() {
  python3 - "$dump" "$1" <<'PY'
import json, sys
for window in json.load(open(sys.argv[1], encoding="utf-8"))["windows"]:
    for w in window["widgets"]:
        for t in w.get("tabs", []):
            if t.get("text") == sys.argv[2]:
                r = t["rect"]; print(r["x"] + r["w"] // 2, r["y"] + r["h"] // 2); sys.exit(0)
sys.exit(1)
PY
}
tab_shown() { dump probe && tab_centre "$1" >/dev/null; }
click_tab() {
  local xy
  wait_for 30 "the tab $1" tab_shown "$1"
  xy="$(tab_centre "$1")"
  xdotool mousemove ${xy% *} ${xy#* } click 1
}
probe() {
  [ "${E2E_PROBE:-}" = "$1" ] || return 0
  dump probe
  cp "$dump" /tmp/arming_probe.json
  import -window root /tmp/arming_probe.png
  fail "probe $1"
}
link_file_has() { [ -f "$data/alarmlink.xml" ] && grep -q "$1" "$data/alarmlink.xml"; }

e2e_start_sim
step "start the client"
e2e_start_client
e2e_login
wait_window FatherTabWidget

step "open the event configuration page from its home tile"
click_widget FatherTabWidget EventConfig
wait_for 60 "the event configuration page" at FatherTabWidget listWidget
probe page

step "choose the alarm input"
input_row="$(tr_key "Device.Alarm Channel") 1"
# open_node <text>: selects a tree row and opens it with the arrow key.
open_node() {
  click_entry "$1"
  xdotool key Right
}
open_node "Device Group"
wait_for 90 "the device in the source tree" entry_shown "IPC-Arming"
open_node "IPC-Arming"
wait_for 30 "the alarm input row" entry_shown "$input_row"
look page FatherTabWidget
click_entry "$input_row"
wait_for 30 "the alarm input's type" at FatherTabWidget labAlarmType
sensor_listed() { dump probe && ui item "$dump" "$(tr_key "EventCfg.AlarmSensor")" >/dev/null; }
wait_for 30 "the alarm input's type in the list" sensor_listed
probe source

step "switch linkage on"
click_widget FatherTabWidget btnOpen
marker_shown() { dump probe && ui find "$dump" FatherTabWidget btnChoose >/dev/null; }
wait_for 30 "the armed marker" marker_shown

step "drag the second channel onto the first window of the alarm grid"
click_tab "$(tr_key "EventCfg.Link Video")"
wait_for 30 "the alarm grid" at FatherTabWidget tableWidget
# The tab's channel tree stands right of the source tree and the type list (420 pixels).
link_tree_left=$((WX + 420))
link_entry_shown() { dump probe && entry_box "$1" "$link_tree_left" >/dev/null; }
open_link_node() {
  local x y w h
  wait_for 60 "the row $1 in the channel tree" link_entry_shown "$1"
  read -r x y w h < <(entry_box "$1" "$link_tree_left")
  xdotool mousemove $((x + w / 2)) $((y + h / 2)) click 1
  xdotool key Right
}
probe link
open_link_node "Device Group"
open_link_node "IPC-Arming"
channel_row="IPC-Arming CH2"
wait_for 60 "the second channel in the channel tree" link_entry_shown "$channel_row"
read -r cx cy cw ch < <(entry_box "$channel_row" "$link_tree_left")
read -r gx gy < <(ui find "$dump" FatherTabWidget quadrixCell0)
probe drag
drag $((cx + cw / 2)) $((cy + ch / 2)) "$gx" "$gy"
row_shown() { dump probe && ui item "$dump" "1" >/dev/null; }
wait_for 30 "the policy row" row_shown
look link FatherTabWidget

step "arm the whole week through Sunday's section dialog"
click_tab "$(tr_key "EventCfg.Defence Time")"
click_widget FatherTabWidget btnSetSun
wait_window CDefTimeSet
look dialog CDefTimeSet
click_widget CDefTimeSet m_copyall_checkbox
click_widget CDefTimeSet btnOk
wait_gone CDefTimeSet
look week FatherTabWidget

# Another source chosen with these edits unsaved: the page asks first.
source_left_of=$((WX + 210))
source_entry_shown() { dump probe && source_entry_box "$1" >/dev/null; }
# source_entry_box <text>: "x y w h" of that row in the source tree (the leftmost column).
source_entry_box() {
  python3 - "$dump" "$1" "$source_left_of" <<'PY'
import json, sys
for window in json.load(open(sys.argv[1], encoding="utf-8"))["windows"]:
    for w in window["widgets"]:
        for e in w.get("entries", []):
            if e["text"] == sys.argv[2] and e["rect"]["x"] < int(sys.argv[3]):
                r = e["rect"]; print(r["x"], r["y"], r["w"], r["h"]); sys.exit(0)
sys.exit(1)
PY
}
click_source() {
  local x y w h
  wait_for 30 "the row $1 in the source tree" source_entry_shown "$1"
  read -r x y w h < <(source_entry_box "$1")
  xdotool mousemove $((x + w / 2)) $((y + h / 2)) click 1
}
type_shown() { dump probe && [ "$(ui text "$dump" FatherTabWidget labAlarmType)" = "$1" ]; }
channel_source="IPC-Arming CH1"
step "another source with the edits unsaved: the page asks; Cancel stays with the alarm input"
click_source "$channel_source"
wait_window CInformation
look question CInformation
click_widget CInformation btnCancel
wait_gone CInformation
wait_for 30 "the alarm input still shown" type_shown "$(tr_key "EventCfg.AlarmSensor")"
wait_for 30 "the armed marker still shown" marker_shown
[ ! -f "$data/alarmlink.xml" ] || fail "Cancel wrote alarmlink.xml"

step "again, and Save: the edits are written and the channel is shown"
click_source "$channel_source"
wait_window CInformation
click_widget CInformation btnOk
wait_gone CInformation
wait_for 30 "alarmlink.xml" link_file_has "<Policy"
wait_for 30 "the channel's first alarm type" type_shown "$(tr_key "EventCfg.motion")"

step "linkage on for the channel, back to the alarm input, Discard: the channel's edit goes"
click_widget FatherTabWidget btnOpen
wait_for 30 "the channel's armed marker" marker_shown
click_source "$input_row"
wait_window CInformation
click_widget CInformation btnDiscard
wait_gone CInformation
wait_for 30 "the alarm input shown again" type_shown "$(tr_key "EventCfg.AlarmSensor")"
click_source "$channel_source"
wait_for 30 "the channel shown again" type_shown "$(tr_key "EventCfg.motion")"
marker_gone() { dump probe && ! ui find "$dump" FatherTabWidget btnChoose >/dev/null; }
wait_for 30 "no armed marker: the channel's linkage was dropped" marker_gone
gone CInformation || fail "a question with nothing unsaved"
python3 - "$data/alarmlink.xml" <<'PY' || fail "alarmlink.xml does not hold the linkage"
import sys, xml.etree.ElementTree as ET
root = ET.parse(sys.argv[1]).getroot()
items = root.findall("AlarmDevice")
assert len(items) == 1, "%d sources saved" % len(items)
dev = items[0]
assert dev.get("Channel") == "0" and dev.get("ChannelType") == "1", dev.attrib
types = list(dev)
assert [t.tag for t in types] == ["AlarmSensor"], [t.tag for t in types]
sensor = types[0]
assert sensor.get("Open") == "1", sensor.attrib
policies = sensor.findall("Policy")
assert len(policies) == 1, len(policies)
p = policies[0]
assert (p.get("DevID"), p.get("Channel"), p.get("window")) == (dev.get("DevID"), "1", "0"), p.attrib
assert (p.get("Stream"), p.get("stayTime"), p.get("Prepoint")) == ("2", "20", "0"), p.attrib
times = sorted((int(t.get("Week")), t.get("BeginHour"), t.get("BeginMin"), t.get("BeginSec"),
                t.get("EndHour"), t.get("EndMin"), t.get("EndSec")) for t in sensor.findall("Time"))
assert times == [(d, "0", "0", "0", "24", "0", "0") for d in range(7)], times
PY
step "passed"
