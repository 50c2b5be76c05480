#!/usr/bin/env bash
# A cloud sign-in to an account whose list holds a device the list already has, end to end: the
# real program in a virtual X display against the device simulator and its cloud platform, driven
# only by mouse and keyboard events sent from outside (xdotool). The camera is listed by its
# address in a group of its own and logged in; on the Devices page's nuvola tab the operator signs
# in to an account that lists the same address and a device of its own. The camera keeps its
# session, the operation log says what the sign-in did and data.xml still lists the camera in its
# group; closed and started again, the Devices page reads one device among all devices, the camera
# logs in again and data.xml lists it in its group (the account's own device was for the session).
# Environment: LUMORA_DIST (run-time tree), E2E_SETUP (the administrator writer).
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
. "$here/e2e_lib.sh"
e2e_enter_display "${BASH_SOURCE[0]}"

addr="$(random_loopback)"
port="$(free_port "$addr")"
account="keeper$RANDOM@example.com"
cloud_password="Cloud-$RANDOM-pass"
fresh="NV-Fresh-$RANDOM"
e2e_make_tree "  <Device id=\"IPC-Known\" type=\"1\" sdk=\"0\" address=\"$addr\" port=\"$port\" mac=\"00-1A-2B-00-00-2C\"
          channels=\"2\" alarmIn=\"1\" alarmOut=\"1\">
    <User name=\"admin\" password=\"demo1234\"/>
    <Resolution current=\"true\">640*360</Resolution>
  </Device>
  <Cloud>
    <Account platform=\"nuvola\" name=\"$account\" password=\"$cloud_password\"/>
    <Device platform=\"nuvola\" account=\"$account\" id=\"$addr\" name=\"Known from the cloud\" type=\"1\"/>
    <Device platform=\"nuvola\" account=\"$account\" id=\"$fresh\" name=\"Fresh\" type=\"1\" online=\"false\"/>
  </Cloud>"
# The camera, by its address, in a group of its own.
org="$dist/Organization"
cat > "$org/data.xml" <<XML
<?xml version="1.0" encoding="utf-8"?>
<GlobalID ID="3"/>
<OrgInfo>
    <Org ID="0" OrgName="Device Group" OrgID="0" OrgType="0">
        <Org ID="1" OrgName="Site" OrgID="0" OrgType="0"/>
    </Org>
</OrgInfo>
<DeviceInfo>
    <Device ID="2" bIp="0" MAC="" DevName="Gate" Adress="$addr" Port="$port" UserName="admin" PassWord="demo1234" TotalChannel="2" DigitChannel="0" AlarmChannel="1" DevFac="0" DevType="1" OrgID="1"/>
</DeviceInfo>
XML
chmod 600 "$org/data.xml"
e2e_set_config P2P p2p 16
e2e_set_config Cloud DeviceUserName admin
e2e_set_config Cloud DevicePassWord "Shared-$RANDOM-pw"
export LUMORA_WIDGET_DUMP="$work/dumps"
mkdir -p "$LUMORA_WIDGET_DUMP"

dy=0; [ "${E2E_SKIN:-1}" = 2 ] && dy=38
sessions() { sim_command sessions IPC-Known | awk '{print $2}'; }
has_session() { [ "$(sessions)" -ge 1 ]; }
# lists_in_site: data.xml lists the camera, in its group.
lists_in_site() { grep -q "<Device [^>]*Adress=\"$addr\"[^>]*OrgID=\"1\"" "$org/data.xml"; }
all_devices() { dump probe && [ "$(ui text "$dump" FatherTabWidget numAllCDevices)" = "$1" ]; }
# logged <text>: the operation log (ProcessInfo.db) holds a record of exactly that text.
logged() {
  python3 - "$org/ProcessInfo.db" "$1" <<'PY'
import sqlite3, sys
try:
    db = sqlite3.connect("file:%s?mode=ro" % sys.argv[1], uri=True, timeout=5)
    for (name,) in db.execute("SELECT name FROM sqlite_master WHERE type='table'"):
        quoted = '"%s"' % name.replace('"', '""')
        columns = [c[1] for c in db.execute("PRAGMA table_info(%s)" % quoted)]
        if "description" in columns and "receiveTime" in columns:
            for (text,) in db.execute("SELECT description FROM %s" % quoted):
                if text == sys.argv[2]:
                    sys.exit(0)
except sqlite3.Error:
    pass
sys.exit(1)
PY
}
open_devices() {
  WX=$MX; WY=$MY; WW=1024; WH=768
  click 423 $((628 + dy / 38 * 15))
  wait_for 30 "the Devices page" at FatherTabWidget numAllCDevices
}

e2e_start_sim
step "start the client and log in"
e2e_start_client
e2e_login
MX=$WX; MY=$WY
step "the camera is listed and logged in"
open_devices
wait_for 90 "the camera's session" has_session
wait_for 30 "one device among all devices" all_devices 1

step "sign in to the account that lists the camera's address"
click_tab "$(tr_key Device.Nuvola)"
wait_for 30 "the nuvola login panel" at FatherTabWidget butLogin
type_into FatherTabWidget lineUserName "$account"
type_into FatherTabWidget linePassword "$cloud_password"
click_widget FatherTabWidget butLogin
wait_for 60 "the account's device table" at FatherTabWidget tableNuvo
grep -q "account $account logged in" "$work/devsim.log" || fail "the platform saw no login of the account"

step "the log says what the sign-in did; the camera stays listed, logged in and in data.xml"
summary="$(tr_key "Device.Cloud sign-in %1: %2 listed, %3 added, %4 already in the list")"
summary="${summary/\%1/$account}"; summary="${summary/\%2/2}"; summary="${summary/\%3/1}"; summary="${summary/\%4/1}"
summary="$summary $(tr_key "Device.(added for this session only: data.xml keeps no cloud group)")"
wait_for 30 "the sign-in's operation record" logged "$summary"
wait_for 30 "the camera's operation record" logged "$(tr_key "Device.Listed by a cloud account, kept as it was:")$addr"
# The records go into the log once data.xml holds the changes before them.
lists_in_site || fail "data.xml lost the camera with the sign-in"
has_session || fail "the camera lost its session with the sign-in"
wait_for 30 "one device among all devices" all_devices 1

step "close the program through the title row"
WX=$MX; WY=$MY; WW=1024; WH=768
click $((WW - 18)) 12
wait_for 30 "the question" find_window 280 380 130 220
focus_found
click 192 138
e2e_wait_exit 60
lists_in_site || fail "data.xml does not list the camera after the close"
! grep -q "Adress=\"$fresh\"" "$org/data.xml" || fail "data.xml keeps the account's own device"

step "start again: the camera is there"
e2e_start_client
e2e_login
MX=$WX; MY=$WY
open_devices
wait_for 30 "one device among all devices after the restart" all_devices 1
wait_for 90 "the camera's session after the restart" has_session
lists_in_site || fail "data.xml does not list the camera after the restart"
step "passed"
