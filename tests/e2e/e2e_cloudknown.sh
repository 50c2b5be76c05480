#!/usr/bin/env bash
# What a cloud account's list does to the saved devices, end to end: the real program in a virtual
# X display against the device simulator and its cloud platform, driven only by mouse and keyboard
# events sent from outside (xdotool). One camera is listed by its address in a group of its own and
# logged in; another sits in an operator's group named like the nuvola cloud group. On the Devices
# page's nuvola tab the operator signs in to an account that lists the first camera's address and a
# device of its own: both cameras stay where they were and logged in, the account's device goes
# into the program's own group and never into data.xml, and the operation log says what the
# sign-in did. Then Import from a P2P account lists the first camera's address with a stale
# password while nothing runs on it: the question names the camera and the user, Cancel keeps its
# login; OK takes the list's login, the camera refuses it once, and the working one comes back
# (data.xml too) and is logged in again. Closed and started again, with the account's list changed
# in between, a second sign-in adds the newly listed device for the session only: after each
# start the Devices page reads the two cameras data.xml holds, and both log in.
# Environment: LUMORA_DIST (run-time tree), E2E_SETUP (the administrator writer).
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
. "$here/e2e_lib.sh"
e2e_enter_display "${BASH_SOURCE[0]}"

addr="$(random_loopback)"
port="$(free_port "$addr")"
yard_addr="$(random_loopback)"
yard_port="$(free_port "$yard_addr")"
account="keeper$RANDOM@example.com"
cloud_password="Cloud-$RANDOM-pass"
importer="importer$RANDOM@example.com"
import_password="Kora-$RANDOM-pass"
stale="Stale-$RANDOM-pw"
fresh="NV-Fresh-$RANDOM"
later="NV-Later-$RANDOM"
e2e_make_tree "  <Device id=\"IPC-Known\" type=\"1\" sdk=\"0\" address=\"$addr\" port=\"$port\" mac=\"00-1A-2B-00-00-2C\"
          channels=\"2\" alarmIn=\"1\" alarmOut=\"1\">
    <User name=\"admin\" password=\"demo1234\"/>
    <Resolution current=\"true\">640*360</Resolution>
  </Device>
  <Device id=\"IPC-Yard\" type=\"1\" sdk=\"0\" address=\"$yard_addr\" port=\"$yard_port\" mac=\"00-1A-2B-00-00-2D\"
          channels=\"1\" alarmIn=\"0\" alarmOut=\"0\">
    <User name=\"admin\" password=\"yard1234\"/>
    <Resolution current=\"true\">640*360</Resolution>
  </Device>
  <Cloud>
    <Account platform=\"nuvola\" name=\"$account\" password=\"$cloud_password\"/>
    <Device platform=\"nuvola\" account=\"$account\" id=\"$addr\" name=\"Known from the cloud\" type=\"1\"/>
    <Device platform=\"nuvola\" account=\"$account\" id=\"$fresh\" name=\"Fresh\" type=\"1\" online=\"false\"/>
    <Device platform=\"nuvola\" account=\"$account\" id=\"$later\" name=\"Later\" type=\"1\" online=\"false\" listed=\"false\"/>
    <Account platform=\"kora\" name=\"$importer\" password=\"$import_password\"/>
    <Device platform=\"kora\" account=\"$importer\" id=\"$addr\" name=\"Gate\" kind=\"100\" user=\"admin\" password=\"$stale\"/>
  </Cloud>"
# The camera, by its address, in a group of its own; the yard camera in the operator's group
# named like the nuvola cloud group.
org="$dist/Organization"
cloud_group="$(tr_key Device.nuvola)"
[ -n "$cloud_group" ] || fail "no name for the nuvola group"
cat > "$org/data.xml" <<XML
<?xml version="1.0" encoding="utf-8"?>
<GlobalID ID="5"/>
<OrgInfo>
    <Org ID="0" OrgName="Device Group" OrgID="0" OrgType="0">
        <Org ID="1" OrgName="Site" OrgID="0" OrgType="0"/>
        <Org ID="3" OrgName="$cloud_group" OrgID="0" OrgType="0"/>
    </Org>
</OrgInfo>
<DeviceInfo>
    <Device ID="2" bIp="0" MAC="" DevName="Gate" Adress="$addr" Port="$port" UserName="admin" PassWord="demo1234" TotalChannel="2" DigitChannel="0" AlarmChannel="1" DevFac="0" DevType="1" OrgID="1"/>
    <Device ID="4" bIp="0" MAC="" DevName="Yard" Adress="$yard_addr" Port="$yard_port" UserName="admin" PassWord="yard1234" TotalChannel="1" DigitChannel="0" AlarmChannel="0" DevFac="0" DevType="1" OrgID="3"/>
</DeviceInfo>
XML
chmod 600 "$org/data.xml"
e2e_set_config P2P p2p 16
e2e_set_config Cloud DeviceUserName admin
e2e_set_config Cloud DevicePassWord "Shared-$RANDOM-pw"
export LUMORA_WIDGET_DUMP="$work/dumps"
mkdir -p "$LUMORA_WIDGET_DUMP"

dy=0; [ "${E2E_SKIN:-1}" = 2 ] && dy=38
sessions() { sim_command sessions "$1" | awk '{print $2}'; }
has_session() { [ "$(sessions IPC-Known)" -ge 1 ]; }
yard_session() { [ "$(sessions IPC-Yard)" -ge 1 ]; }
# refused_logins: logins of the camera's admin the camera refused since the simulator started.
refused_logins() { sim_command failures IPC-Known admin | sed -n 's/.*refused=\([0-9]*\).*/\1/p'; }
# lists_in_site [password]: data.xml lists the camera in its group (with that password).
lists_in_site() {
  grep -q "<Device [^>]*Adress=\"$addr\"[^>]*PassWord=\"${1:-demo1234}\"[^>]*OrgID=\"1\"" "$org/data.xml"
}
# The yard camera stays in the operator's group, and data.xml keeps that group and no other
# device: none of the account's.
saved_as_before() {
  lists_in_site || fail "data.xml lost the camera in its group, or its working password"
  grep -q "<Device [^>]*Adress=\"$yard_addr\"[^>]*OrgID=\"3\"" "$org/data.xml" \
    || fail "data.xml lost the yard camera in the operator's group"
  grep -q "<Org ID=\"3\" OrgName=\"$cloud_group\"" "$org/data.xml" || fail "data.xml lost the operator's group"
  [ "$(grep -c "<Device " "$org/data.xml")" = 2 ] || fail "data.xml holds other devices: $(cat "$org/data.xml")"
  ! grep -q "$stale" "$org/data.xml" || fail "data.xml keeps the list's stale password"
}
all_devices() { dump probe && [ "$(ui text "$dump" FatherTabWidget numAllCDevices)" = "$1" ]; }
# logged <text> [times]: the operation log (ProcessInfo.db) holds that many records (at least one)
# of exactly that text.
logged() {
  python3 - "$org/ProcessInfo.db" "$1" "${2:-1}" <<'PY'
import sqlite3, sys
found = 0
try:
    db = sqlite3.connect("file:%s?mode=ro" % sys.argv[1], uri=True, timeout=5)
    for (name,) in db.execute("SELECT name FROM sqlite_master WHERE type='table'"):
        quoted = '"%s"' % name.replace('"', '""')
        columns = [c[1] for c in db.execute("PRAGMA table_info(%s)" % quoted)]
        if "description" in columns and "receiveTime" in columns:
            for (text,) in db.execute("SELECT description FROM %s" % quoted):
                found += text == sys.argv[2]
except sqlite3.Error:
    pass
sys.exit(0 if found >= int(sys.argv[3]) else 1)
PY
}
message_says() { dump probe && grep -qF -- "$1" "$dump"; }
open_devices() {
  WX=$MX; WY=$MY; WW=1024; WH=768
  click 423 $((628 + dy / 38 * 15))
  wait_for 30 "the Devices page" at FatherTabWidget numAllCDevices
}
start_and_open() {
  e2e_start_client
  e2e_login
  MX=$WX; MY=$WY
  open_devices
  wait_for 30 "the two cameras among all devices" all_devices 2
  wait_for 90 "the camera's session" has_session
  wait_for 90 "the yard camera's session" yard_session
}
close_program() {
  WX=$MX; WY=$MY; WW=1024; WH=768
  click $((WW - 18)) 12
  wait_for 30 "the question" find_window 280 380 130 220
  focus_found
  click 192 138
  e2e_wait_exit 60
}
# sign_in <added device> <n>: the n-th sign-in to the nuvola account; the log says it listed two,
# added one for this session and had one already.
sign_in() {
  click_tab "$(tr_key Device.Nuvola)"
  wait_for 30 "the nuvola login panel" at FatherTabWidget butLogin
  type_into FatherTabWidget lineUserName "$account"
  type_into FatherTabWidget linePassword "$cloud_password"
  click_widget FatherTabWidget butLogin
  wait_for 60 "the account's device table" at FatherTabWidget tableNuvo
  local summary
  summary="$(tr_key "Device.Cloud sign-in %1: %2 listed, %3 added, %4 already in the list")"
  summary="${summary/\%1/$account}"; summary="${summary/\%2/2}"; summary="${summary/\%3/1}"; summary="${summary/\%4/1}"
  summary="$summary $(tr_key "Device.(added for this session only: data.xml keeps no cloud group)")"
  wait_for 30 "the sign-in's operation record" logged "$summary" "$2"
  wait_for 30 "the camera's operation record" \
    logged "$(tr_key "Device.Listed by a cloud account, kept as it was:")$addr" "$2"
  ! grep -q "Adress=\"$1\"" "$org/data.xml" || fail "data.xml keeps the account's device $1"
  saved_as_before
  has_session || fail "the camera lost its session with the sign-in"
  yard_session || fail "the yard camera lost its session with the sign-in"
  click_tab "$(tr_key "Device.All Device")"
  wait_for 30 "the two cameras among all devices" all_devices 2
}
# import_p2p: Import from a P2P account with the importer's account, up to its question.
import_p2p() {
  click_widget FatherTabWidget btnImport
  wait_window CDeviceImport
  click_tab "$(tr_key Device.P2P)"
  type_into CDeviceImport lineUserName "$importer"
  type_into CDeviceImport linePassword "$import_password"
  click_widget CDeviceImport btnImport
  wait_gone CDeviceImport
  wait_for 60 "the question of the list's login" message_says "(user admin)"
  wait_window CInformation
  ! message_says "$stale" || fail "the question shows the list's password"
  message_says "Gate" || fail "the question does not name the camera"
}

e2e_start_sim
step "start the client and log in: both cameras are listed and logged in"
start_and_open

step "sign in to the account that lists the camera's address"
sign_in "$fresh" 1
grep -q "account $account logged in" "$work/devsim.log" || fail "the platform saw no login of the account"

step "Import from a P2P account lists the camera with a stale password: Cancel keeps its login"
import_p2p
click_widget CInformation btnCancel
wait_gone CInformation
wait_for 30 "the camera's record of the kept login" \
  logged "$(tr_key "Device.Listed by a cloud account, kept in its group with its login:")$addr"
saved_as_before
has_session || fail "the camera lost its session with Cancel"
[ "$(refused_logins)" = 0 ] || fail "the camera was sent the stale password: $(refused_logins) refused"

step "the same list, OK: the camera refuses the stale login once and its working login comes back"
import_p2p
click_widget CInformation btnOk
wait_gone CInformation
back="$(tr_key "Device.%1 refused the login a cloud account's list gave it: its former login (user %2) is back and it logs in with it again.")"
back="${back/\%1/Gate}"; back="${back/\%2/admin}"
wait_for 90 "the message that the working login is back" message_says "$back"
wait_window CInformation
click_widget CInformation btnOk
wait_gone CInformation
wait_for 30 "the operation record of the working login put back" logged "$back"
wait_for 90 "the camera's session with its working login" has_session
[ "$(refused_logins)" = 1 ] || fail "the camera counts $(refused_logins) refused logins, not one"
wait_for 30 "data.xml with the working password" lists_in_site
saved_as_before

step "close the program through the title row"
close_program
saved_as_before

step "start again, the account's list changed: both cameras there, the new device for the session only"
sim_command cloud-listed "$fresh" off >/dev/null || fail "the platform kept listing $fresh"
sim_command cloud-listed "$later" on >/dev/null || fail "the platform does not list $later"
start_and_open
sign_in "$later" 2
! grep -q "Adress=\"$fresh\"" "$org/data.xml" || fail "data.xml keeps the device the account no longer lists"
close_program
saved_as_before

step "start once more: the Devices page reads the two cameras data.xml holds, both logged in"
start_and_open
saved_as_before
[ "$(refused_logins)" = 1 ] || fail "the restarts sent a refused login: $(refused_logins)"
close_program
step "passed"
