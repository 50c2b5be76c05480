#!/usr/bin/env bash
# The Devices page end to end: the real program in a virtual X display against the device
# simulator, driven only by mouse and keyboard events sent from outside (xdotool). Adds a simulated
# device through the add dialog with a wrong password (its row shows the offline state with the
# wrong-password text and the device has no session), gives it the right password through the
# modify dialog (the row goes online and the device has a session), plays one of its channels on
# the live page and records it while one of its recordings downloads on the playback page (held
# back at the device). Logs it in again from its remote configuration (Upgrade screen): the question
# names the recording and the download; after OK the device holds a new session, the live window
# plays again with nothing said over it and the download starts again. The camera's password then
# changes and it is logged in again the same way: the camera, which locks the account after 5
# failures, counts one failed login and no more while watched, the live window says the login was
# refused and the row is in the wrong-password state; the camera's new password given with Modify
# logs it in. Deletes it with the live
# window on it: row and tree entry go, the device has no session, the window says the device is
# deleted and the download row that it stopped for that; after a restart data.xml no longer lists
# it. Then, over a list of 20,000 devices, ticks them all with the header's box and
# deletes them: the question names how many go, the window answers while they go (a click on Add
# opens its dialog while the progress still counts, and a device added through it meanwhile
# stays), and data.xml read back afterwards lists the added device alone, as does the page after
# another restart. The delete is held after its first slice until the device is added
# (LUMORA_HOLD_DELETE), so that "while they go" never depends on the machine's speed.
# Environment: LUMORA_DIST (run-time tree), E2E_SETUP (the administrator writer);
# E2E_SCREENSHOT=<prefix> keeps pictures of the page and the dialog (<prefix>-page.png, ...).
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
. "$here/e2e_lib.sh"
e2e_enter_display "${BASH_SOURCE[0]}"

addr="$(random_loopback)"
port="$(free_port "$addr")"
e2e_make_tree "  <Device id=\"IPC-Add\" type=\"1\" sdk=\"0\" address=\"$addr\" port=\"$port\" mac=\"00-1A-2B-00-00-0A\"
          lockAfter=\"5\"
          channels=\"2\" alarmIn=\"1\" alarmOut=\"1\">
    <User name=\"admin\" password=\"demo1234\"/>
    <Resolution current=\"true\">640*360</Resolution>
    <Records segment=\"120\" gap=\"10\" days=\"400\" emptyDays=\"2\" downloadSpeed=\"32\"/>
  </Device>"
# The device list starts empty: the device comes in through the dialog.
cat > "$dist/Organization/data.xml" <<'XML'
<?xml version="1.0" encoding="utf-8"?>
<GlobalID ID="1"/>
<OrgInfo>
    <Org ID="0" OrgName="Device Group" OrgID="0" OrgType="0"/>
</OrgInfo>
<DeviceInfo/>
XML
chmod 600 "$dist/Organization/data.xml"

# Skin: E2E_SKIN=2 runs the light one.
sed -i "s/^style=.*/style=${E2E_SKIN:-1}/" "$dist/Organization/Config.ini"
mkdir -p "$work/downloads"
e2e_set_config Storage RemoteRecordPath "$work/downloads"

# Layout of the main window (1024x768) and of the Devices page in it; rows are 30 pixels high.
# The light skin's title row is 38 pixels taller; everything below it moves down.
dy=0; [ "${E2E_SKIN:-1}" = 2 ] && dy=38
devices_tile_x=423; devices_tile_y=$((628 + dy / 38 * 15)); live_tile_x=141; live_tile_y=$((151 + dy))
new_tab_x=264; tab_y=$((14 + dy / 2))
live_tab="$(tr_key "Main.Live View") 1"
add_x=152; add_y=$((50 + dy))
row_y=$((130 + dy))                     # middle of the first table row
icon_x=796; icon_w=14                   # state picture of the first row
text_x=812; text_w=78                   # state text of the first row
modify_x=900; delete_x=984              # row buttons
tree_x=134; tree_arrow_x=41; tree_device_y=$((143 + dy)); tree_channel_y=$((165 + dy))

sessions() { sim_command sessions IPC-Add | awk '{print $2}'; }
# measure <file.ppm> ink|green: width of the bright text in a cell, or 1 when it holds green.
measure() {
  python3 - "$@" <<'PY'
import sys
path, what = sys.argv[1], sys.argv[2]
data = open(path, "rb").read()
head = data.split(b"\n", 3)
w, h = map(int, head[1].split())
px = head[3]
def pixel(x, y):
    i = (y * w + x) * 3
    return px[i], px[i + 1], px[i + 2]
if what == "green":
    print(1 if any(g > r + 60 and g > b + 15 for r, g, b in (pixel(x, y) for x in range(w) for y in range(h))) else 0)
else:
    # Text is the pixels far from the cell's most common colour.
    from collections import Counter
    bg = Counter(pixel(x, y) for x in range(w) for y in range(h)).most_common(1)[0][0]
    cols = [x for x in range(w) if any(sum(abs(a - b) for a, b in zip(pixel(x, y), bg)) > 150 for y in range(h))]
    print(cols[-1] - cols[0] + 1 if cols else 0)
PY
}
row_state() { # row_state online|wrong: the first row's state picture and text
  shot "$work/icon.ppm" $icon_x $((row_y - 7)) $icon_w 14 && shot "$work/text.ppm" $text_x $((row_y - 10)) $text_w 20 || return 1
  local green ink
  green="$(measure "$work/icon.ppm" green)"; ink="$(measure "$work/text.ppm" ink)"
  if [ "$1" = online ]; then [ "$green" = 1 ] && [ "$ink" -gt 10 ] && [ "$ink" -lt 48 ]
  else [ "$green" = 0 ] && [ "$ink" -ge 50 ]; fi
}
row_empty() { shot "$work/row.ppm" 40 $((row_y - 12)) 850 24 && [ "$(measure "$work/row.ppm" ink)" = 0 ]; }
at_main() { WX=$MX; WY=$MY; WW=1024; WH=768; }
cell_colourful() {
  shot "$work/cell.ppm" 250 $((90 + dy)) 320 240 && python3 "$here/ppmcheck.py" colourful "$work/cell.ppm" >/dev/null
}
lists_device() { grep -q "Adress=\"$addr\"" "$dist/Organization/data.xml"; }
listed() { grep -c "<Device " "$dist/Organization/data.xml" || true; }
mass=20000; mass_text="20,000"
keep_shot() { [ -z "${E2E_SCREENSHOT:-}" ] || import -window root -crop "${WW}x${WH}+${WX}+${WY}" +repage "${E2E_SCREENSHOT}-$1.png"; }

# ---------------------------------------------------------------- the programs
export LUMORA_WIDGET_DUMP="$work/dumps"
mkdir -p "$LUMORA_WIDGET_DUMP"
e2e_start_sim
step "start the client"
e2e_start_client
step "log in"
e2e_login
MX=$WX; MY=$WY
step "open the Devices page from its home tile"
click $devices_tile_x $devices_tile_y
wait_for 30 "the Devices page" settled 0 $((30 + dy)) 800 120
row_empty || fail "the device list is not empty at start"

step "add the device with a wrong password"
click $add_x $add_y
# The add and modify dialog's fields are found by name (the program's widget dump): its rows
# follow the form's even pitch, not fixed places.
wait_window CDeviceAddDialog
type_into CDeviceAddDialog lineDeviceName "Gate cam"
type_into CDeviceAddDialog lineIPDomain "$addr"
type_into CDeviceAddDialog linePort "$port"
type_into CDeviceAddDialog lineUserName admin
type_into CDeviceAddDialog linePassword wrong-pass
keep_shot add-dialog
click_widget CDeviceAddDialog btnadd
at_main
wait_for 60 "the row in the wrong-password state" row_state wrong
[ "$(sessions)" = 0 ] || fail "the device holds a session with a wrong password"
lists_device || fail "data.xml does not list the added device"
keep_shot page-wrong-password

step "modify it with the right password"
click $modify_x $row_y
wait_window CDeviceAddDialog
type_into CDeviceAddDialog linePassword demo1234
click_widget CDeviceAddDialog btnadd
at_main
wait_for 60 "the row to go online" row_state online
has_session() { [ "$(sessions)" -ge 1 ]; }
wait_for 30 "a session on the device" has_session
keep_shot page-online

step "open one of its channels on the live page"
click $new_tab_x $tab_y
wait_for 30 "the home page" settled 0 120 800 600
click $live_tile_x $live_tile_y
wait_for 30 "the live page tree" settled 0 $((110 + dy)) 210 100
shot "$work/tree1.ppm" 0 $((150 + dy)) 210 60
click $tree_arrow_x $tree_device_y
wait_for 30 "the channel rows" region_changed "$work/tree1.ppm" 0 $((150 + dy)) 210 60
double_click $tree_x $tree_channel_y
wait_for 90 "a coloured picture in the first cell" cell_colourful
tree_has_device() { shot "$work/tree.ppm" 20 $((133 + dy)) 165 70 && [ "$(measure "$work/tree.ppm" ink)" -gt 0 ]; }
tree_has_device || fail "the tree shows no device"
keep_shot live

step "record the live window"
e2e_record_window 0
wait_for 30 "the recording file" e2e_recording_file

step "download a recording of its second channel on the playback page, held back at the device"
e2e_new_tab Playback
at_main
wait_for 30 "the playback page" at FatherTabWidget - CQuadrixTimeBar
wait_for 30 "the page to settle" settled 0 30 210 300
# The second channel: its streams are held back at the device, the live window's first one is not.
e2e_playback_tick 2
e2e_playback_yesterday
e2e_playback_search
sim_command stream-stall IPC-Add 1 on >/dev/null || fail "the simulator refused stream-stall"
e2e_download_first_result
download_ids() { sim_command streams IPC-Add | tr ';' '\n' | grep ',download,' | grep 'attached=1' | cut -d: -f1; }
downloading() { [ -n "$(download_ids)" ]; }
wait_for 60 "the download stream at the device" downloading
# The list and the results would cover the main window's rows: closed, the download goes on.
wait_window CDownloadDialog
click_widget CDownloadDialog close
wait_gone CDownloadDialog
click_widget CSeachResultsDialog close
wait_gone CSeachResultsDialog
at_main
# open_download_list: the download list from the playback page's grid.
open_download_list() {
  local xy
  click_tab "$(tr_key Main.Playback)"
  list_button() { dump tools && tool_button "$(tr_key "Quadrix.Download list")" >/dev/null; }
  wait_for 30 "the download list button" list_button
  xy="$(tool_button "$(tr_key "Quadrix.Download list")")"
  xdotool mousemove ${xy% *} ${xy#* } click 1
  wait_window CDownloadDialog
}
close_download_list() {
  click_widget CDownloadDialog close
  wait_gone CDownloadDialog
  at_main
}

step "log the device in again from its remote configuration, the recording and download running"
click_tab "$(tr_key Main.Devices)"
at_main
wait_for 30 "the Devices page again" row_state online
click_widget FatherTabWidget btnConfig
wait_for 30 "the configuration screens" at FatherTabWidget labDeviceName
click_tab "$(tr_key Setwise.Upgrade)"
logins_before="$(e2e_sim_logins)"
click_widget FatherTabWidget btnRelogin
# The question names the recording that the log out ends and the download it breaks off.
wait_window CInformation
question="$(ui text "$dump" CInformation labtext)"
step "asked: ${question//$'\n'/ | }"
[[ "$question" == *"$(tr_key "Main.These local recordings stop:")"$'\n'*"Gate cam:IPC-Add CH1"* ]] \
  || fail "the question does not name the recording: $question"
[[ "$question" == *"$(tr_key "Main.These downloads break off until the device is logged in again:")"$'\n'*"Gate cam:IPC-Add CH2, "* ]] \
  || fail "the question does not name the download: $question"
keep_shot relogin-question
downloads_before="$(download_ids)"
click_widget CInformation btnOk
wait_gone CInformation
at_main
logged_in_again() { [ "$(e2e_sim_logins)" -gt "$logins_before" ] && [ "$(sessions)" = 1 ]; }
wait_for 60 "a new session of the device, the old one gone" logged_in_again
click_tab "$live_tab"
wait_for 90 "the live window to play again, nothing said over it" e2e_window_plays_quietly 0
keep_shot relogged
open_download_list
waiting_text="$(tr_key "PlayBack.Waiting: the device is logged out")"
# Once the new session is the device's only one, a download stream attached is on it.
resumed() {
  local status
  [ -n "$(comm -13 <(echo "$downloads_before" | sort) <(download_ids | sort))" ] \
    && status="$(e2e_download_status)" && [[ "$status" != "$waiting_text"* ]]
}
wait_for 60 "the download to start again on the new session" resumed
step "the download row says: \"$(e2e_download_status)\"; the device's downloads: $(download_ids | tr '\n' ' ')"
close_download_list

step "the camera's password changes; log it in again from its remote configuration"
sim_command password IPC-Add admin n3w-demo1234 >/dev/null
click_tab "$(tr_key Main.Devices)"
at_main
wait_for 30 "the Devices page again" row_state online
# Its configuration page is still open on the Upgrade screen.
click_widget FatherTabWidget btnConfig
click_widget FatherTabWidget btnRelogin
wait_window CInformation
click_widget CInformation btnOk
wait_gone CInformation
at_main
failed_logins() { sim_command failures IPC-Add admin | sed -n 's/.*failed=\([0-9]*\).*/\1/p'; }
refused_once() { [ "$(failed_logins)" = 1 ]; }
wait_for 60 "the camera to refuse the old password once" refused_once
click_tab "$live_tab"
refused_text="$(tr_key "Tip.Login refused: wrong user name or password.") $(tr_key "Tip.Log in or Modify to try again.")"
says_refused() { dump probe && [ "$(widget text CVideoWidget - 0)" = "$refused_text" ]; }
wait_for 30 "the live window to say the login was refused" says_refused
keep_shot refused
# The program's own retries locked such a camera's account within seconds: watched for 20 s,
# nothing more reaches it, and the window still says why it waits.
for _ in $(seq 20); do
  [ "$(failed_logins)" = 1 ] || fail "the camera counts $(failed_logins) failed logins: the program tried again"
  sleep 1
done
says_refused || fail "the live window no longer says the login was refused"
sim_command failures IPC-Add admin | grep -q "locked=0" || fail "the camera locked the account"
click_tab "$(tr_key Main.Devices)"
at_main
wait_for 30 "the row in the wrong-password state" row_state wrong

step "modify it with the camera's new password"
click $modify_x $row_y
wait_window CDeviceAddDialog
type_into CDeviceAddDialog linePassword n3w-demo1234
click_widget CDeviceAddDialog btnadd
at_main
wait_for 60 "the row to go online" row_state online
wait_for 30 "a session on the device" has_session
[ "$(failed_logins)" = 0 ] || fail "the camera still counts failed logins after the good one"

step "delete the device on the Devices page"
click_tab "$(tr_key Main.Devices)"
at_main
wait_for 30 "the Devices page again" row_state online
click $delete_x $row_y
wait_window CInformation
click_widget CInformation btnOk
wait_gone CInformation
at_main
wait_for 30 "the row to go" row_empty
no_session() { [ "$(sessions)" = 0 ]; }
wait_for 30 "the device's sessions to end" no_session
wait_for 30 "data.xml without the device" bash -c "! grep -q 'Adress=\"$addr\"' '$dist/Organization/data.xml'"
click_tab "$live_tab"
wait_for 30 "the tree without the device" eval '! tree_has_device'
says_deleted() { dump probe && [ "$(widget text CVideoWidget - 0)" = "$(tr_key "Tip.Device deleted: the window is empty.")" ]; }
wait_for 30 "the live window to say the device is deleted" says_deleted
keep_shot deleted
open_download_list
says_stopped() { [[ "$(e2e_download_status)" == "$(tr_key "PlayBack.Stopped: the device was deleted")"* ]]; }
wait_for 30 "the download row to say the device was deleted" says_stopped
close_download_list

step "restart the client"
kill "$app_pid"; wait "$app_pid" 2>/dev/null || true; app_pid=""
! lists_device || fail "data.xml lists the deleted device after exit"
e2e_start_client
e2e_login
MX=$WX; MY=$WY
click $devices_tile_x $devices_tile_y
wait_for 30 "the Devices page" settled 0 $((30 + dy)) 800 120
row_empty || fail "the deleted device is listed after the restart"
keep_shot restarted
! lists_device || fail "data.xml lists the deleted device after the restart"

step "write a list of $mass devices and start again"
kill "$app_pid"; wait "$app_pid" 2>/dev/null || true; app_pid=""
# Addresses nobody answers on: the devices try to log in and fail, as at a site with many down.
python3 - "$dist/Organization/data.xml" "$mass" <<'PY'
import sys
path, count = sys.argv[1], int(sys.argv[2])
rows = ['    <Device ID="%d" bIp="0" MAC="" DevName="Door %05d" Adress="127.1.%d.%d" Port="9" UserName="admin" '
        'PassWord="" TotalChannel="1" DigitChannel="0" AlarmChannel="0" DevFac="0" DevType="2" OrgID="0"/>'
        % (i + 10, i, i // 250, i % 250 + 1) for i in range(count)]
with open(path, "w") as f:
    f.write('<?xml version="1.0" encoding="utf-8"?>\n<GlobalID ID="%d"/>\n<OrgInfo>\n'
            '    <Org ID="0" OrgName="Device Group" OrgID="0" OrgType="0"/>\n</OrgInfo>\n<DeviceInfo>\n%s\n'
            '</DeviceInfo>\n' % (count + 10, "\n".join(rows)))
PY
chmod 600 "$dist/Organization/data.xml"
[ "$(listed)" = "$mass" ] || fail "data.xml does not list the $mass devices"
export LUMORA_WIDGET_DUMP="$work/dumps"
mkdir -p "$LUMORA_WIDGET_DUMP"
# While this file exists the delete waits after its first slice.
export LUMORA_HOLD_DELETE="$work/hold-delete"
e2e_start_client
e2e_login
MX=$WX; MY=$WY
click $devices_tile_x $devices_tile_y
counted() { dump probe && [ "$(ui text "$dump" FatherTabWidget numAllCDevices)" = "$1" ]; }
wait_for 120 "the $mass devices on the page" counted "$mass"

step "tick them all with the header's box and delete them"
# A press anywhere in the header's first section toggles its box.
read -r tx ty _ _ < <(ui rect "$dump" FatherTabWidget tableAll)
xdotool mousemove $((tx + 40)) $((ty + 12)) click 1
click_widget FatherTabWidget btnDelete
wait_window CInformation
want="$(tr_key "Device.Delete the %1 selected devices?")"
want="${want/\%1/$mass_text}"
question="$(ui text "$dump" CInformation labtext)"
[ "$question" = "$want" ] || fail "the question reads \"$question\", not \"$want\""
keep_shot mass-question
add_xy="$(ui find "$dump" FatherTabWidget btnAdd)" || fail "no Add button beside the question"
touch "$LUMORA_HOLD_DELETE"
click_widget CInformation btnOk
# While they go, the window answers: the Add button opens its dialog while the page's progress
# counts the first slice gone, and a device added through it meanwhile stays.
xdotool mousemove ${add_xy% *} ${add_xy#* } click 1
wait_window CDeviceAddDialog
progress="$(ui text "$dump" FatherTabWidget deleteProgress)" || fail "the add dialog opened only after the delete"
want="$(tr_key "Device.Deleting devices: %1 of %2")"; want="${want/\%1/500}"; want="${want/\%2/$mass_text}"
[ "$progress" = "$want" ] || fail "the progress reads \"$progress\", not \"$want\""
type_into CDeviceAddDialog lineDeviceName "Gate cam"
type_into CDeviceAddDialog lineIPDomain "$addr"
type_into CDeviceAddDialog linePort "$port"
type_into CDeviceAddDialog lineUserName admin
type_into CDeviceAddDialog linePassword demo1234
keep_shot mass-during
click_widget CDeviceAddDialog btnadd
wait_gone CDeviceAddDialog
rm -f "$LUMORA_HOLD_DELETE"
# What both leave behind: none of the 20,000, the added device alone.
wait_for 180 "data.xml without the $mass devices" eval '[ "$(listed)" = 1 ]'
lists_device || fail "data.xml does not list the device added during the delete"
wait_for 60 "the added device alone in the list" counted 1
keep_shot mass-deleted

step "restart after the mass delete"
kill "$app_pid"; wait "$app_pid" 2>/dev/null || true; app_pid=""
[ "$(listed)" = 1 ] && lists_device || fail "data.xml lists $(listed) devices after exit, not the added one alone"
e2e_start_client
e2e_login
MX=$WX; MY=$WY
click $devices_tile_x $devices_tile_y
wait_for 60 "the page of the added device alone" counted 1
[ "$(listed)" = 1 ] && lists_device || fail "data.xml lists $(listed) devices after the restart, not the added one alone"
step "passed"
