#!/usr/bin/env bash
# The LAN search end to end: the real program in a virtual X display against the device simulator,
# driven only by mouse and keyboard events sent from outside (xdotool). Opens the Devices page's
# LAN search, searches every SDK, ticks every found device with the header's box, adds them with
# one login, and checks that both simulated devices are stored in data.xml and logged in (they hold
# sessions on the simulator). Then opens the remote configuration page of the first device, sets the
# frame rate of its first channel, sees the device report it, and sees it again after reopening.
# Environment: LUMORA_DIST (run-time tree), E2E_SETUP (the administrator writer).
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
export LUMORA_WIDGET_DUMP="$work/dumps"
mkdir -p "$LUMORA_WIDGET_DUMP"

ui() { python3 "$here/uicheck.py" "$@"; }
dump() {
  dump="$LUMORA_WIDGET_DUMP/$1.json"
  rm -f "$dump"
  echo "$1" >"$LUMORA_WIDGET_DUMP/request.tmp"
  mv "$LUMORA_WIDGET_DUMP/request.tmp" "$LUMORA_WIDGET_DUMP/request"
  wait_for 30 "the widget dump $1" test -s "$dump"
}
at() { dump probe && ui find "$dump" "$@" >/dev/null; }
click_widget() {
  local xy
  wait_for 30 "the widget $2 in $1" at "$@"
  xy="$(ui find "$dump" "$@")"
  xdotool mousemove ${xy% *} ${xy#* } click 1
}
# widget_field <window class> <object name> <field>: text or visible x/y of a widget in the last dump.
widget_field() {
  python3 - "$dump" "$@" <<'PY'
import json, sys
d = json.load(open(sys.argv[1]))
for win in d["windows"]:
    if win["class"] != sys.argv[2]:
        continue
    for w in win["widgets"]:
        if w["name"] == sys.argv[3]:
            print(w.get("text", "") if sys.argv[4] == "text" else w["visible"][sys.argv[4]])
            sys.exit(0)
sys.exit(1)
PY
}
found() { dump probe && [ "$(widget_field CDeviceSearchDialog labnum text)" = "$1" ]; }
field() { click_widget "$1" "$2"; xdotool key ctrl+a; xdotool type --delay 30 "$3"; }
sessions() { sim_command sessions "$1" | awk '{print $2}'; }
stored() { grep -q "Adress=\"$addr_a\"" "$dist/Organization/data.xml" && grep -q "Adress=\"$addr_b\"" "$dist/Organization/data.xml"; }
both_logged_in() { [ "$(sessions LAN-A)" -ge 1 ] && [ "$(sessions LAN-B)" -ge 1 ]; }

e2e_start_sim
step "start the client"
e2e_start_client
step "log in"
e2e_login
step "open the Devices page"
click 423 628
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
field CDeviceLogindialog lineUserName admin
field CDeviceLogindialog linePassword demo1234
click_widget CDeviceLogindialog btnOk
wait_for 30 "the list to empty" found 0
wait_for 30 "both devices in data.xml" stored
wait_for 60 "both devices logged in" both_logged_in
click_widget CDeviceSearchDialog btnCancel

step "change the frame rate on the remote configuration page"
click_widget FatherTabWidget btnConfig
wait_for 30 "the configuration screens" at FatherTabWidget labDevice
# The Video screen is the second tab of the library's tab bar, at its top left.
dump tabs
tab_x="$(widget_field FatherTabWidget tabSetwise x)"; tab_y="$(widget_field FatherTabWidget tabSetwise y)"
xdotool mousemove $((tab_x + 100)) $((tab_y + 11)) click 1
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

step "reopen the configuration and see the new value"
# The configuration page opened as the first tab; the Devices page is the second now.
click 292 14
wait_for 30 "the Devices page" at FatherTabWidget btnAutoSearch
click_widget FatherTabWidget btnConfig
wait_for 30 "the frame rate read again" now 12
step "done"
