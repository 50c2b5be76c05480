#!/usr/bin/env bash
# Cloud accounts end to end: the real program in a virtual X display against the device simulator
# and its cloud platform, driven only by mouse and keyboard events sent from outside (xdotool).
# On the Devices page's nuvola tab: registers a new account (code request, the code the platform
# sent, password twice), signs in with it (password remembered, enciphered), sees the account's
# shared device listed and online, finds it in the live page's device tree, and signs out by
# closing the program, which ends the device's session.
# Environment: LUMORA_DIST (run-time tree), E2E_SETUP (the administrator writer); E2E_SKIN=2 runs
# the light skin.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
. "$here/e2e_lib.sh"
e2e_enter_display "${BASH_SOURCE[0]}"

addr="$(random_loopback)"
device_password="Shared-$RANDOM-pw"
account="viewer$RANDOM@example.com"
cloud_password="Cloud-$RANDOM-pass"
# Devices taken over from a cloud account listen on the cloud port; their id is their address.
e2e_make_tree "  <Device id=\"NV-Shared\" type=\"1\" sdk=\"0\" address=\"$addr\" port=\"35600\" mac=\"00-1A-2B-00-00-1B\"
          channels=\"2\" alarmIn=\"1\" alarmOut=\"1\">
    <User name=\"admin\" password=\"$device_password\"/>
    <Resolution current=\"true\">640*360</Resolution>
  </Device>
  <Cloud>
    <Device platform=\"nuvola\" account=\"$account\" id=\"$addr\" name=\"Shared cam\" type=\"1\"/>
  </Cloud>"
# The device list starts empty: the device comes with the account.
cat > "$dist/Organization/data.xml" <<'XML'
<?xml version="1.0" encoding="utf-8"?>
<GlobalID ID="1"/>
<OrgInfo>
    <Org ID="0" OrgName="Device Group" OrgID="0" OrgType="0"/>
</OrgInfo>
<DeviceInfo/>
XML
chmod 600 "$dist/Organization/data.xml"
sed -i "s/^style=.*/style=${E2E_SKIN:-1}/" "$dist/Organization/Config.ini"
e2e_set_config P2P p2p 16
e2e_set_config Cloud DeviceUserName admin
e2e_set_config Cloud DevicePassWord "$device_password"
english="$dist/Language/English.ini"
export LUMORA_WIDGET_DUMP="$work/dumps"
mkdir -p "$LUMORA_WIDGET_DUMP"

# check_windows <what> <window class...>: no overlap, cut text or raw key in the windows shown.
check_windows() {
  local what=$1 result; shift
  dump "$what"
  [ -z "${E2E_SCREENSHOT:-}" ] || import -window root "${E2E_SCREENSHOT}-$what.png"
  result="$(ui check "$dump" "$english" "$@")" || fail "$what does not look finished:
$result"
}
sessions() { sim_command sessions NV-Shared | awk '{print $2}'; }
has_session() { [ "$(sessions)" -ge 1 ]; }
no_session() { [ "$(sessions)" = 0 ]; }
code=""
got_code() { local answer; answer="$(sim_command code "$account")" || return 1; code="${answer#OK }"; }
# first_row_online: the first row of the account's table shows green (state dot and login button).
first_row_online() {
  local x y w
  dump probe || return 1
  read -r x y w < <(python3 - "$dump" <<'PY'
import json, sys
for window in json.load(open(sys.argv[1]))["windows"]:
    ws = window["widgets"]
    for t in ws:
        if t["name"] == "tableNuvo":
            v = t["visible"]
            head = [h["visible"]["h"] for h in ws if h["class"] == "QHeaderView" and abs(h["visible"]["y"] - v["y"]) <= 2]
            print(v["x"] + 2, v["y"] + 1 + (head[0] if head else 26) + 7, v["w"] - 4)
PY
) || return 1
  [ -n "$w" ] || return 1
  import -window root -depth 8 -crop "${w}x16+$x+$y" +repage "ppm:$work/row.ppm" 2>/dev/null || return 1
  python3 - "$work/row.ppm" <<'PY'
import sys
data = open(sys.argv[1], "rb").read()
head = data.split(b"\n", 3)
w, h = map(int, head[1].split())
px = head[3]
green = sum(1 for i in range(0, w * h * 3, 3) if px[i + 1] > px[i] + 60 and px[i + 1] > px[i + 2] + 15)
sys.exit(0 if green >= 4 else 1)
PY
}
message_says() { dump probe && grep -q "$1" "$dump"; }
close_message() { # close_message <text>: waits for the message box with the text and presses OK
  wait_for 30 "the message: $1" message_says "$1"
  wait_window CInformation
  click_widget CInformation btnOk
  wait_gone CInformation
}

e2e_start_sim
step "start the client and log in"
e2e_start_client
e2e_login
MX=$WX; MY=$WY
at_main() { WX=$MX; WY=$MY; WW=1024; WH=768; }
dy=0; [ "${E2E_SKIN:-1}" = 2 ] && dy=38
step "open the Devices page and its nuvola tab"
click 423 $((628 + dy / 38 * 15))
click_tab "$(tr_key Device.Nuvola)"
wait_for 30 "the nuvola login panel" at FatherTabWidget butInitialization
check_windows nuvola-panel FatherTabWidget

step "register an account"
click_widget FatherTabWidget butInitialization
wait_window CRegistered
type_into CRegistered linePhone "$account"
click_widget CRegistered btnGetcode
wait_for 30 "the platform's verification code" got_code
type_into CRegistered lineCode "$code"
type_into CRegistered linePassword "$cloud_password"
type_into CRegistered lineConfirm "$cloud_password"
check_windows registration CRegistered
click_widget CRegistered btnOK
wait_gone CRegistered
close_message "$(tr_key "Device.User Registered success")"
grep -q "account $account registered" "$work/devsim.log" || fail "the platform did not register the account"

step "sign in with the new account, password remembered"
type_into FatherTabWidget lineUserName "$account"
type_into FatherTabWidget linePassword "$cloud_password"
click_widget FatherTabWidget checkAutoLogin
click_widget FatherTabWidget butLogin
wait_for 60 "the account's device table" at FatherTabWidget tableNuvo
grep -q "account $account logged in" "$work/devsim.log" || fail "the platform saw no login of the account"

step "the shared device is listed and goes online"
wait_for 90 "the shared device online in the table" first_row_online
wait_for 30 "a session on the shared device" has_session
check_windows nuvola-table FatherTabWidget

step "Config.ini keeps the cloud password only enciphered"
config="$dist/Organization/Config.ini"
grep -q "^StrRememberUser=$account" "$config" || fail "the account is not remembered"
grep -q "^IsRememberPass=1" "$config" || fail "the remember box is not stored"
grep -q "^StrRememberPass=[0-9A-F]\{16,\}" "$config" || fail "no enciphered password stored"
! grep -q -- "$cloud_password" "$config" || fail "the cloud password stands in clear in Config.ini"

step "the device appears in the live page's tree"
at_main
click 264 $((14 + dy / 2))
wait_for 30 "the home page" settled 0 120 800 600
click 141 $((151 + dy))
wait_for 30 "the device in the tree" entry_shown "Shared cam"

step "sign out: close the program through the title row"
at_main
click $((WW - 18)) 12
wait_for 30 "the question" find_window 280 380 130 220
focus_found
click 192 138
e2e_wait_exit 60
wait_for 30 "the shared device's session to end" no_session
step "passed"
