#!/usr/bin/env bash
# The alarm road end to end: the real program in a virtual X display against the device simulator,
# driven only by mouse and keyboard events sent from outside (xdotool). The camera's alarm input is
# linked to its second channel and armed all week; the simulator raises the input through its
# control port. The badge must count it, the alarm video pop-up must come up showing a
# moving picture of the linked channel and close it after its stay, the event list must hold the
# row and handle it; the log page must find the alarm and export it to a file that parses back.
# A recorder of 64 channels and 64 alarm inputs raises input 40 and motion on CH40 while motion on
# CH1-32 stays raised past its hold time: the badge, the event list and the alarm log must show
# exactly those two alarms of channel 40 and no new one of CH1-32.
# Environment: LUMORA_DIST, E2E_SETUP; E2E_SKIN=1 (dark, default) or 2 (light);
# E2E_ARTEFACTS=<folder> keeps the screenshots and widget dumps there.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
. "$here/e2e_lib.sh"
e2e_enter_display "${BASH_SOURCE[0]}"

addr="$(random_loopback)"
addr64="$(random_loopback)"
while [ "$addr64" = "$addr" ]; do addr64="$(random_loopback)"; done
e2e_make_tree "  <Device id=\"IPC-Alarm\" type=\"1\" sdk=\"0\" address=\"$addr\" port=\"$(free_port "$addr")\" mac=\"00-1A-2B-00-00-0D\"
          channels=\"4\" alarmIn=\"1\" alarmOut=\"1\">
    <User name=\"admin\" password=\"demo1234\"/>
    <Resolution current=\"true\">640*360</Resolution>
  </Device>
  <Device id=\"NVR-64\" type=\"4\" sdk=\"0\" address=\"$addr64\" port=\"$(free_port "$addr64")\" mac=\"00-1A-2B-00-00-40\"
          channels=\"64\" alarmIn=\"64\" alarmOut=\"4\">
    <User name=\"admin\" password=\"demo1234\"/>
    <Resolution current=\"true\">640*360</Resolution>
  </Device>"
skin="${E2E_SKIN:-1}"
sed -i "s/^style=.*/style=$skin/" "$dist/Organization/Config.ini"
e2e_set_config Alarm PopDialog true
e2e_set_config Alarm EventDialog true
# The recorder's alarms are linked to nothing: they are logged because every alarm is.
e2e_set_config Alarm AcceptAll true
data="$dist/Organization"
english="$dist/Language/English.ini"
export LUMORA_WIDGET_DUMP="$work/dumps"
mkdir -p "$LUMORA_WIDGET_DUMP"
artefacts="${E2E_ARTEFACTS:-$work/screens}"
mkdir -p "$artefacts"
stay=60

# The camera's record id in data.xml.
device_id="$(e2e_device_id "$addr")"
[ -n "$device_id" ] || fail "the camera is not in data.xml"
recorder_id="$(e2e_device_id "$addr64")"
[ -n "$recorder_id" ] || fail "the recorder is not in data.xml"
# Alarm input 0 opens channel 2 in the first window of the pop-up, armed all day every day. The
# stay is long: the simulator encodes its picture loop on first use, slow on a busy machine.
e2e_alarm_link "$device_id" 'AlarmRecord="0" TimeBefore="10" TimeAfter="60" Emap="0" Capture="0" Sound="0" WndCount="4" Open="1"' \
  "<Policy DevID=\"$device_id\" Channel=\"1\" window=\"0\" Prepoint=\"0\" stayTime=\"$stay\" Decoder=\"0\" DecoderChanner=\"0\" Stream=\"2\"/>"

# look <name> <window class>: keeps a screenshot and the dump, and checks the window's widgets.
look() {
  local name="alarm-$skin-$1" result
  dump "$name"
  cp "$dump" "$artefacts/$name.json"
  import -window root "$artefacts/$name.png"
  result="$(ui check "$dump" "$english" "$2")" || fail "$name does not look finished: $result"
}
logged_in() { [[ "$(sim_command sessions IPC-Alarm)" =~ ^OK\ [1-9] ]] && [[ "$(sim_command sessions NVR-64)" =~ ^OK\ [1-9] ]]; }
# recorder_records <type> [channel]: the alarm log's records of the recorder, read back from the
# database (0 while it cannot be read).
recorder_records() {
  python3 - "$data/ProcessInfo.db" "$recorder_id" "$1" "${2:-}" <<'PY'
import sqlite3, sys
path, device, kind, channel = sys.argv[1:]
try:
    db = sqlite3.connect("file:%s?mode=ro" % path, uri=True, timeout=5)
    tables = [r[0] for r in db.execute("SELECT name FROM sqlite_master WHERE type='table' AND name LIKE 'alarm%'")]
    where, args = "devID=? AND alarmType=?", [int(device), int(kind)]
    if channel:
        where, args = where + " AND channelNo=?", args + [int(channel)]
    print(sum(db.execute('SELECT COUNT(*) FROM "%s" WHERE %s' % (t.replace('"', '""'), where), args).fetchone()[0]
              for t in tables))
except sqlite3.Error:
    print(0)
PY
}
records_are() { [ "$(recorder_records "${@:2}")" = "$1" ]; }
# The picture's box swings to and fro: two looks a second apart can find it at the same place
# on either side of a turn. A third look half a second later cannot.
popup_still() {
  dump probe && popup_cell "$work/pop_a.ppm" || return 1
  sleep 1
  popup_cell "$work/pop_b.ppm" || return 1
  python3 "$here/ppmcheck.py" differ "$work/pop_a.ppm" "$work/pop_b.ppm" >/dev/null && return 1
  sleep 0.5
  popup_cell "$work/pop_s.ppm" && ! python3 "$here/ppmcheck.py" differ "$work/pop_b.ppm" "$work/pop_s.ppm" >/dev/null
}

e2e_start_sim
step "start the client"
e2e_start_client
e2e_login
wait_window FatherTabWidget
wait_for 60 "the camera to be logged in" logged_in
wait_for 30 "the badge" badge_reads 0
# The badge on screen, by pixels: its picture must follow the count and blink (a translucent
# window that kept its first picture would show "0" for ever).
read -r gx gy gw gh < <(ui geometry "$dump" CAlarmEventDialog)
badge_shot() { import -window root -crop "${gw}x${gh}+$gx+$gy" +repage -depth 8 "ppm:$1" 2>/dev/null; }
badge_steady() { badge_shot "$work/badge0.ppm" && sleep 1.3 && badge_shot "$work/badge1.ppm" && cmp -s "$work/badge0.ppm" "$work/badge1.ppm"; }
wait_for 30 "the badge to stand still" badge_steady
# badge_blinks: two different pictures, neither the one showing no alarm, within a few seconds.
badge_blinks() {
  local i seen=""
  for i in 1 2 3 4 5 6 7 8; do
    badge_shot "$work/badge_n.ppm" || return 1
    cmp -s "$work/badge0.ppm" "$work/badge_n.ppm" && return 1
    seen="$(printf '%s\n%s' "$seen" "$(md5sum <"$work/badge_n.ppm")" | sort -u)"
    [ "$(grep -c . <<<"$seen")" -ge 2 ] && return 0
    sleep 0.4
  done
  return 1
}
badge_back() { badge_shot "$work/badge_n.ppm" && cmp -s "$work/badge0.ppm" "$work/badge_n.ppm"; }

step "raise the alarm input"
sim_command alarm IPC-Alarm 0 0 on >/dev/null || fail "the simulator refused the alarm"
raised=$SECONDS
wait_window CAlarmVideoDlg
wait_for $((stay - 5)) "a moving picture in the pop-up" popup_moving
step "the pop-up shows the linked channel moving after $((SECONDS - raised)) s"
dump probe
[ "$(text_of CAlarmVideoDlg labAlarmStr)" = "IPC-Alarm/Alarm input 1" ] || fail "the pop-up names $(text_of CAlarmVideoDlg labAlarmStr)"
[ "$(text_of CAlarmVideoDlg labAlarmType)" = "[$(tr_key EventCfg.AlarmSensor)]" ] || fail "the pop-up's type is $(text_of CAlarmVideoDlg labAlarmType)"
look popup CAlarmVideoDlg
# The pop-up shows the picture at its own aspect in the middle of its window, as the live view does.
popup_centred() {
  dump probe && read -r px py pw ph < <(ui rect "$dump" CAlarmVideoDlg quadrixVideoArea) &&
    import -window root -depth 8 -crop "${pw}x${ph}+${px}+${py}" +repage "ppm:$work/pop_c.ppm" 2>/dev/null &&
    python3 "$here/ppmcheck.py" centred "$work/pop_c.ppm" >"$work/pop_c.txt"
}
poll_for 30 popup_centred ||
  fail "the pop-up's picture is not in the middle of its window: $(cat "$work/pop_c.txt" 2>/dev/null)"
wait_for 30 "the badge to count the alarm" badge_reads 1
wait_for 30 "the badge to show the count and blink on screen" badge_blinks
sim_command alarm IPC-Alarm 0 0 off >/dev/null || fail "the simulator refused to end the alarm"

step "the pop-up's window closes after its stay"
wait_for $((stay + 30)) "the pop-up's window to close" popup_still
[ $((SECONDS - raised)) -ge "$stay" ] || fail "the window closed after $((SECONDS - raised)) s, before its stay of $stay s"

step "the event list holds the row; handle it"
click_widget CAlarmVideoDlg close
wait_gone CAlarmVideoDlg
badge="$(ui geometry "$dump" CAlarmEventDialog)" || fail "the badge is not shown"
read -r bx by bw bh <<<"$badge"
xdotool mousemove $((bx + bw / 2)) $((by + bh / 2)) click --repeat 2 --delay 80 1
wait_for 60 "the event page" at FatherTabWidget tableEvent
wait_for 30 "the alarm row" rows_shown tableEvent 1
# The paging bar counts the rows a page of the shown list holds, not those of the list built hidden.
rows_per_page() { dump probe && [ "$(ui text "$dump" FatherTabWidget labPageRowCount)" -gt 1 ]; }
wait_for 30 "the rows per page of the shown list" rows_per_page
click_widget FatherTabWidget btndone
wait_for 30 "the badge to show no unhandled alarm" badge_reads 0
wait_for 30 "the badge's picture without an alarm on screen" badge_back

step "the log page finds the alarm and exports it"
dump probe
read -r tx ty < <(ui find "$dump" FatherTabWidget titleAddTab painted)
xdotool mousemove "$tx" "$ty" click 1
click_widget FatherTabWidget Log
wait_for 60 "the log page" at FatherTabWidget cmbLogType
# The alarm log is the second entry of the log type list.
click_widget FatherTabWidget cmbLogType
wait_window QComboBoxPrivateContainer
xdotool key Down Return
# The processor meter may stand over the search and export buttons on a busy machine: they are
# reached with the keyboard from the combo box before each of them.
press_after() {
  click_widget FatherTabWidget "$1"
  wait_window QComboBoxPrivateContainer
  xdotool key Escape
  wait_gone QComboBoxPrivateContainer
  xdotool key Tab space
}
press_after cmbDevice
wait_for 30 "the alarm in the log" rows_shown tableWidget 1
exported="$work/alarm & log.xml"
press_after cmbAlarm
wait_window QFileDialog
type_into QFileDialog fileNameEdit "$exported"
xdotool key Return
wait_window CInformation
click_widget CInformation btnCancel
wait_gone CInformation
python3 - "$exported" "$(tr_key Log.AlarmSensor)" <<'PY' || fail "the exported log does not hold the alarm"
import sys, xml.etree.ElementTree as ET
root = ET.parse(sys.argv[1]).getroot()
rows = [dict(r.attrib) for r in root.iter() if r is not root and r.attrib]
assert rows, "no rows"
hits = [r for r in rows if "IPC-Alarm" in r.values()]
assert len(hits) == 1, rows
assert sys.argv[2] in hits[0].values(), hits[0]
PY

step "a recorder of 64 channels: motion on CH1-32 stays raised"
for ((c = 0; c < 32; c++)); do
  sim_command alarm NVR-64 1 $c on >/dev/null || fail "the simulator refused motion on CH$((c + 1))"
done
raised=$SECONDS
wait_for 60 "32 motion records of the recorder" records_are 32 1
step "alarm input 40 of the recorder"
sim_command alarm NVR-64 0 39 on >/dev/null || fail "the simulator refused alarm input 40"
wait_for 60 "the record of alarm input 40" records_are 1 0 39
# The program ends the raised motion once its hold time has passed; the recorder still reports it
# raised with every later report.
held_past() { [ $((SECONDS - raised)) -ge 13 ]; }
wait_for 60 "the hold time of the raised motion to pass" held_past
step "motion on CH40 of the recorder, on and off"
sim_command alarm NVR-64 1 39 on >/dev/null || fail "the simulator refused motion on CH40"
wait_for 60 "the record of motion on CH40" records_are 1 1 39
sim_command alarm NVR-64 1 39 off >/dev/null || fail "the simulator refused to end motion on CH40"
sim_command alarm NVR-64 0 39 off >/dev/null || fail "the simulator refused to end alarm input 40"
# Written in the order they came: the report that raised CH40 would have written the restarts of
# CH1-32 before it.
records_are 33 1 || fail "the recorder has $(recorder_records 1) motion records, not 33: channels that did not change were started again"
records_are 1 0 || fail "the recorder has $(recorder_records 0) alarm input records, not 1"
wait_for 30 "the badge to count the recorder's 34 alarms" badge_reads 34
read -r bx by bw bh < <(ui geometry "$dump" CAlarmEventDialog)
xdotool mousemove $((bx + bw / 2)) $((by + bh / 2)) click --repeat 2 --delay 80 1
wait_for 60 "the event page" at FatherTabWidget tableEvent
cell_is() { dump probe && [ "$(ui cell "$dump" FatherTabWidget tableEvent "$1" "$2")" = "$3" ]; }
wait_for 30 "the motion row of CH40 on top" cell_is 0 4 "$(tr_key Event.Channel) 40"
cell_is 0 3 "NVR-64" || fail "the top row names $(ui cell "$dump" FatherTabWidget tableEvent 0 3)"
cell_is 1 4 "$(tr_key Event.AlarmSensor) 40" || fail "the second row names $(ui cell "$dump" FatherTabWidget tableEvent 1 4)"
cell_is 1 3 "NVR-64" || fail "the second row names $(ui cell "$dump" FatherTabWidget tableEvent 1 3)"
step "passed"
