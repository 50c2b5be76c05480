#!/usr/bin/env bash
# The LAN search end to end: the real program in a virtual X display against the device simulator,
# driven only by mouse and keyboard events sent from outside (xdotool). Opens the Devices page's
# LAN search, searches every SDK, ticks every found device with the header's box, adds them with
# one login, and checks that both simulated devices are stored in data.xml and logged in (they hold
# sessions on the simulator). Then opens the remote configuration page of the first device, sets the
# frame rate of its first channel and sees the device report it; looks at every other screen of
# the configuration library (widget check), plays a channel in its preview and sees a moving
# picture, stops it; goes back to the Devices page, opens the configuration again and sees the new
# frame rate read from the device. Last, renames a channel of the recorder from the live page's
# organisation tree through the channel names dialog and sees the tree show the new name.
# Environment: LUMORA_DIST (run-time tree), E2E_SETUP (the administrator writer); E2E_SKIN=2 runs
# the light skin (the default is the dark one).
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
. "$here/e2e_lib.sh"
e2e_enter_display "${BASH_SOURCE[0]}"

addr_a="$(random_loopback)"; port_a="$(free_port "$addr_a")"
addr_b="$(random_loopback)"; port_b="$(free_port "$addr_b")"
e2e_make_tree "  <Device id=\"LAN-A\" type=\"2\" sdk=\"0\" address=\"$addr_a\" port=\"$port_a\" mac=\"00-1A-2B-00-00-A1\" channels=\"2\">
    <User name=\"admin\" password=\"demo1234\"/>
  </Device>
  <Device id=\"LAN-B\" type=\"4\" sdk=\"0\" address=\"$addr_b\" port=\"$port_b\" mac=\"00-1A-2B-00-00-B2\" channels=\"4\">
    <User name=\"admin\" password=\"demo1234\"/>
  </Device>"
cat > "$dist/Organization/data.xml" <<'XML'
<?xml version="1.0" encoding="utf-8"?>
<GlobalID ID="1"/>
<OrgInfo>
    <Org ID="0" OrgName="Device Group" OrgID="0" OrgType="0"/>
</OrgInfo>
<DeviceInfo/>
XML
chmod 600 "$dist/Organization/data.xml"
skin="${E2E_SKIN:-1}"
sed -i "s/^style=.*/style=$skin/" "$dist/Organization/Config.ini"
# The light skin's title row is 38 pixels taller; the home page's tiles move down. Tabs are found
# by their text in the widget dump.
dy=0; [ "$skin" = 2 ] && dy=38
devices_tile_y=$((628 + dy / 38 * 15))
english="$dist/Language/English.ini"
export LUMORA_WIDGET_DUMP="$work/dumps"
mkdir -p "$LUMORA_WIDGET_DUMP"
# look <name> <window class>: the window's widgets pass the checker (no overlap, clipped text,
# empty control or raw key); the dump and a screenshot stay with the failure pictures.
look() {
  dump "lan-$skin-$1"
  cp "$dump" "$work/" 2>/dev/null || true
  import -window root "$work/lan-$skin-$1.png" 2>/dev/null || true
  local result
  result="$(ui check "$dump" "$english" "$2")" || fail "$1 does not look finished: $result"
}
found() { dump probe && [ "$(widget_field CDeviceSearchDialog labnum text)" = "$1" ]; }
# The network screen shows the address of the device it configures (the first row's).
shows_an_address() {
  dump probe && case "$(widget_field FatherTabWidget lineNetIp text)" in "$addr_a" | "$addr_b") ;; *) false ;; esac
}
# enabled <window class> <object name>: the widget is shown and takes input.
enabled() { dump probe && python3 - "$dump" "$1" "$2" <<'PY'
import json, sys
d = json.load(open(sys.argv[1]))
sys.exit(0 if any(w["name"] == sys.argv[3] and w["enabled"] for win in d["windows"] if win["class"] == sys.argv[2] for w in win["widgets"]) else 1)
PY
}
# streams_are <n>: the two devices stream n live streams between them.
streams_are() { [ $(($(sim_command streams LAN-A | awk '{print $2}') + $(sim_command streams LAN-B | awk '{print $2}'))) = "$1" ]; }
sessions() { sim_command sessions "$1" | awk '{print $2}'; }
stored() { grep -q "Adress=\"$addr_a\"" "$dist/Organization/data.xml" && grep -q "Adress=\"$addr_b\"" "$dist/Organization/data.xml"; }
both_logged_in() { [ "$(sessions LAN-A)" -ge 1 ] && [ "$(sessions LAN-B)" -ge 1 ]; }

e2e_start_sim
step "start the client"
e2e_start_client
step "log in"
e2e_login
step "open the Devices page"
click 423 $devices_tile_y
click_widget FatherTabWidget btnAutoSearch

step "search every SDK"
wait_for 30 "the search dialog" at CDeviceSearchDialog btnSerch
click_widget CDeviceSearchDialog cmbDeviceModel
xdotool key Home Return
click_widget CDeviceSearchDialog btnSerch
wait_for 60 "two found devices" found 2

step "tick both with the header and add them"
dump table
tx="$(widget_field CDeviceSearchDialog tableAuto x)"; ty="$(widget_field CDeviceSearchDialog tableAuto y)"
xdotool mousemove $((tx + 20)) $((ty + 10)) click 1
click_widget CDeviceSearchDialog btnOk
click_widget CInformation btnOk
type_into CDeviceLogindialog lineUserName admin
type_into CDeviceLogindialog linePassword demo1234
click_widget CDeviceLogindialog btnOk
wait_for 30 "the list to empty" found 0
wait_for 30 "both devices in data.xml" stored
wait_for 60 "both devices logged in" both_logged_in
click_widget CDeviceSearchDialog btnCancel

step "change the frame rate on the remote configuration page"
click_widget FatherTabWidget btnConfig
wait_for 30 "the configuration screens" at FatherTabWidget labDeviceName
click_tab "$(tr_key Setwise.Video)"
wait_for 30 "the video screen" at FatherTabWidget spinFrameRate
now() { dump probe && widget_field FatherTabWidget labVideoNow text | grep -q "^The device has $1 pictures"; }
wait_for 30 "the device's frame rate" now 25
click_widget FatherTabWidget spinFrameRate
xdotool key ctrl+a
xdotool type --delay 40 "12"
click_widget FatherTabWidget btnVideoSave
saved() { dump probe && [ "$(widget_field FatherTabWidget labVideoState text)" = "Saved." ]; }
wait_for 30 "the setting saved" saved
now 12 || fail "the device does not report the new frame rate"

step "look at the other configuration screens"
look video FatherTabWidget
for screen in Network Record Alarm Users Preview Upgrade; do
  click_tab "$(tr_key "Setwise.$screen")"
  case "$screen" in
    Network) wait_for 30 "the device's address" shows_an_address ;;
    Record) wait_for 30 "the record screen" at FatherTabWidget chkRecordEnabled ;;
    Alarm) wait_for 30 "the alarm screen" at FatherTabWidget chkAlarmMotion ;;
    Users) wait_for 30 "the device's users" entry_shown admin ;;
    Preview) wait_for 30 "the preview screen" at FatherTabWidget btnPreviewStart ;;
    Upgrade) wait_for 30 "the upgrade screen" at FatherTabWidget btnUpgrade ;;
  esac
  look "$(echo "$screen" | tr A-Z a-z)" FatherTabWidget
  [ "$screen" != Preview ] || break
done

step "preview a channel inside the configuration screens"
click_widget FatherTabWidget btnPreviewStart
wait_for 30 "the preview's stream" streams_are 1
wait_for 30 "the preview's video window" at FatherTabWidget videoConfigPreview
read -r px py pw ph < <(ui rect "$dump" FatherTabWidget videoConfigPreview)
# preview_moving: the middle of the preview is coloured, and a second later another picture.
preview_shot() { import -window root -depth 8 -crop "$((pw / 2))x$((ph / 2))+$((px + pw / 4))+$((py + ph / 4))" +repage "ppm:$1" 2>/dev/null; }
preview_moving() {
  preview_shot "$work/preview1.ppm" && python3 "$here/ppmcheck.py" colourful "$work/preview1.ppm" >/dev/null || return 1
  sleep 1
  preview_shot "$work/preview2.ppm" && python3 "$here/ppmcheck.py" differ "$work/preview1.ppm" "$work/preview2.ppm" >/dev/null
}
wait_for 60 "a moving picture in the preview" preview_moving
click_widget FatherTabWidget btnPreviewStop
wait_for 30 "the preview's stream to end" streams_are 0
click_tab "$(tr_key Setwise.Video)"
wait_for 30 "the video screen again" at FatherTabWidget spinFrameRate

step "reopen the configuration and see the new value"
click_tab "$(tr_key Main.Devices)"
wait_for 30 "the Devices page" at FatherTabWidget btnAutoSearch
click_widget FatherTabWidget btnConfig
# Shown afresh: the save's state line is gone and the frame rate is read from the device.
reread() { dump probe && [ -z "$(widget_field FatherTabWidget labVideoState text)" ] && widget_field FatherTabWidget labVideoNow text | grep -q "^The device has 12 pictures"; }
wait_for 30 "the frame rate read again" reread

step "rename a channel of the recorder from the live page's tree"
wait_for 30 "the title row" at FatherTabWidget titleAddTab painted
read -r ax ay < <(ui find "$dump" FatherTabWidget titleAddTab painted)
xdotool mousemove "$ax" "$ay" click 1
click_widget FatherTabWidget LiveView
wait_for 60 "the live page" at FatherTabWidget CQuadrix
wait_for 30 "the recorder in the tree" entry_shown LAN-B
read -r ex ey < <(ui item "$dump" LAN-B)
xdotool mousemove "$ex" "$ey" click 3
click_entry "$(tr_key "LiveView.Channel Names")"
wait_for 30 "the names read from the device" enabled CChannelNameWidget m_btnOK
look channel-names CChannelNameWidget
type_into CChannelNameWidget lineEdit "Gate North"
click_widget CChannelNameWidget m_btnOK
wait_gone CChannelNameWidget
click_entry LAN-B
xdotool key Right
wait_for 30 "the new name in the tree" entry_shown "Gate North"
step "done"
