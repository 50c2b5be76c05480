#!/usr/bin/env bash
# Windows that showed a deleted camera, end to end: the real program in a virtual X display
# against the device simulator, driven only by mouse and keyboard events (xdotool). Lays the camera
# out on a map, plays a channel of it by time on the playback page, opens it in Device Setup and
# its video from the e-map window's map, then deletes the camera from its row on the Devices page
# (the question, OK). The camera holds no session afterwards; the playback window says the device
# was deleted, also 60 seconds later, and the camera sees no playback asked for meanwhile; the
# e-map video says so instead of showing its last picture and the camera leaves the e-map window's
# list; Device Setup no longer shows the camera's address and says it was deleted. SIGTERM then
# ends the program with status 0.
# Environment: LUMORA_DIST (run-time tree), E2E_SETUP (the administrator writer).
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
. "$here/e2e_lib.sh"
e2e_enter_display "${BASH_SOURCE[0]}"

addr="$(random_loopback)"
e2e_make_tree "  <Device id=\"IPC-Gone\" type=\"1\" sdk=\"0\" address=\"$addr\" port=\"$(free_port "$addr")\" mac=\"00-1A-2B-00-00-0B\"
          channels=\"2\" alarmIn=\"1\">
    <User name=\"admin\" password=\"demo1234\"/>
    <Resolution current=\"true\">640*360</Resolution>
    <Records segment=\"120\" gap=\"10\" days=\"400\" emptyDays=\"2\"/>
  </Device>"
export LUMORA_WIDGET_DUMP="$work/dumps"
mkdir -p "$LUMORA_WIDGET_DUMP"
floor="$work/floor.png"
convert -size 800x600 xc:'#2f5f8f' -fill '#d0d8e0' -draw 'rectangle 100,100 700,500' "png:$floor"
data="$dist/Organization"

at_main() { WX=$MX; WY=$MY; WW=1024; WH=768; }
# The Devices page's first row (dark skin): its middle and its delete button.
row_y=130; delete_x=984
sessions() { sim_command sessions IPC-Gone | awk '{print $2}'; }
playbacks() { sim_command streams IPC-Gone | tr ';' '\n' | grep -c ',playback,' || true; }
bar_x() { echo $((bar_l + 6 + ($1 * (bar_w - 12)) / 86400)); }
deleted_words="$(tr_key "Tip.Device deleted: the window is empty.")"
[ -n "$deleted_words" ] || fail "no words for a deleted device in the language file"
window_says() { dump probe && [ "$(widget text CVideoWidget - 0)" = "$1" ]; }

e2e_start_sim
step "start the client"
e2e_start_client
step "log in"
e2e_login
MX=$WX; MY=$WY

step "play the camera's first channel by time on the playback page"
shot "$work/page0.ppm" 0 30 210 300
click 141 383
wait_for 30 "the playback page" region_changed "$work/page0.ppm" 0 30 210 300
wait_for 30 "the page to settle" settled 0 30 210 300
e2e_playback_tick 1
e2e_playback_yesterday
e2e_playback_search
xdotool mousemove "$(bar_x 3600)" $((bar_t + 22)) click --repeat 2 --delay 80 1
playing() { [ "$(playbacks)" -ge 1 ]; }
wait_for 60 "the playback stream at the simulator" playing
quiet() { window_says ""; }
wait_for 30 "the playback window to play without a word over it" quiet

step "lay the camera out on a map of the e-map page"
e2e_new_tab E_Map
at_main
wait_for 60 "the e-map page" at FatherTabWidget newMapSource
e2e_emap_add_map "$floor" "Ground floor"
e2e_emap_place IPC-Gone
click_widget FatherTabWidget saveBtn
on_map() { [ -f "$data/maps/map.info" ] && [ "$(grep -o '<IDEV ' "$data/maps/map.info" | wc -l)" = 2 ]; }
wait_for 30 "map.info with the camera" on_map

step "open the camera in Device Setup"
e2e_new_tab DevideCFG
at_main
wait_for 60 "the device configuration page" entry_shown "Device Group"
entry_shown IPC-Gone || { click_entry "Device Group"; xdotool key Right; }
click_entry IPC-Gone
shows_address() { dump probe && [ "$(ui text "$dump" FatherTabWidget labDeviceAddress)" = "$addr" ]; }
wait_for 60 "the camera's address on the device tab" shows_address

step "open the Devices page"
e2e_new_tab Device
at_main

step "the camera's video from the e-map window's map"
e2e_new_tab LiveView
at_main
click_widget FatherTabWidget btnEmap
wait_window CEMapDlg
# Its row in the window's list centres the map on the camera; the icon's label is then at the
# view's middle (the map at scale 1).
click_entry "Ground floor"
xdotool key Right
click_entry "IPC-Gone CH1"
dump view
read -r vx vy vw vh < <(ui rect "$dump" CEMapDlg emapWindowView) || fail "no map view in the e-map window"
xdotool mousemove $((vx + vw / 2 + 5)) $((vy + vh / 2 - 8)) click 1
popup_shown() { dump probe && ui geometry "$dump" CViewDialog >/dev/null; }
wait_for 30 "the pop-up video" popup_shown
popup_plays() { [ "$(sim_command streams IPC-Gone | tr ';' '\n' | grep -c 'live,ch=' || true)" -ge 1 ]; }
wait_for 60 "the camera's live stream for the pop-up" popup_plays

step "delete the camera from its row on the Devices page"
click_tab "$(tr_key Main.Devices)"
at_main
wait_for 30 "the Devices page" at FatherTabWidget btnDelete
wait_for 30 "the page to settle" settled 0 $((row_y - 40)) 1024 60
click $delete_x $row_y
wait_window CInformation
click_widget CInformation btnOk
wait_gone CInformation
at_main
no_session() { [ "$(sessions)" = 0 ]; }
wait_for 30 "the camera's sessions to end" no_session

step "the e-map video says the camera was deleted; the window's list drops it"
video_says() { dump probe && [ "$(ui text "$dump" CViewDialog emapVideo)" = "$deleted_words" ]; }
wait_for 30 "the e-map video's words" video_says
row_gone() { dump probe && ! ui item "$dump" "IPC-Gone CH1" >/dev/null; }
wait_for 30 "the camera's row to leave the e-map window's list" row_gone

step "the playback window says the camera was deleted"
click_tab "$(tr_key Main.Playback)"
at_main
wait_for 30 "the playback window's words" window_says "$deleted_words"
# Sixty seconds on, polled: the words stay and nothing asks the camera for a playback.
end=$((SECONDS + 60))
while [ "$SECONDS" -lt "$end" ]; do
  window_says "$deleted_words" || fail "the playback window now says: $(widget text CVideoWidget - 0)"
  [ "$(playbacks)" = 0 ] && [ "$(sessions)" = 0 ] || fail "the deleted camera was asked for a playback"
  sleep 5
done
step "60 s later the playback window still says: $deleted_words"
video_says || fail "the e-map video now says: $(ui text "$dump" CViewDialog emapVideo)"

step "Device Setup says the camera was deleted and shows nothing of it"
click_tab "$(tr_key "Main.Device CFG")"
at_main
says_deleted() { dump probe && [[ "$(ui text "$dump" FatherTabWidget labChooseDevice)" == "$deleted_words"* ]]; }
wait_for 30 "Device Setup's words" says_deleted
address_gone() { dump probe && [ "$(ui text "$dump" FatherTabWidget labDeviceAddress 2>/dev/null)" != "$addr" ]; }
wait_for 30 "the camera's address to go" address_gone

# The e-map page holds the camera's removal unsaved: its question at the end must not hold the
# close (it once waited for an answer for good).
step "SIGTERM with these windows open: the program ends by itself with status 0"
kill -TERM "$app_pid"
e2e_wait_exit 30
[ "$app_status" = 0 ] || fail "the client ended with status $app_status after SIGTERM, not 0"
step "passed"
