#!/usr/bin/env bash
# Windows that showed a deleted camera, end to end: the real program in a virtual X display
# against the device simulator, driven only by mouse and keyboard events (xdotool). Plays a
# channel of the camera by time on the playback page and opens the camera in Device Setup, then
# deletes the camera from its row on the Devices page (the question, OK). The camera holds no
# session afterwards; the playback window says the device was deleted, also 60 seconds later, and
# the camera sees no playback asked for meanwhile; Device Setup no longer shows the camera's
# address and says it was deleted.
# Environment: LUMORA_DIST (run-time tree), E2E_SETUP (the administrator writer).
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
. "$here/e2e_lib.sh"
e2e_enter_display "${BASH_SOURCE[0]}"

addr="$(random_loopback)"
e2e_make_tree "  <Device id=\"IPC-Gone\" type=\"1\" sdk=\"0\" address=\"$addr\" port=\"$(free_port "$addr")\" mac=\"00-1A-2B-00-00-0B\"
          channels=\"2\">
    <User name=\"admin\" password=\"demo1234\"/>
    <Resolution current=\"true\">640*360</Resolution>
    <Records segment=\"120\" gap=\"10\" days=\"400\" emptyDays=\"2\"/>
  </Device>"
export LUMORA_WIDGET_DUMP="$work/dumps"
mkdir -p "$LUMORA_WIDGET_DUMP"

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

step "open the camera in Device Setup"
e2e_new_tab DevideCFG
at_main
wait_for 60 "the device configuration page" entry_shown "Device Group"
entry_shown IPC-Gone || { click_entry "Device Group"; xdotool key Right; }
click_entry IPC-Gone
shows_address() { dump probe && [ "$(ui text "$dump" FatherTabWidget labDeviceAddress)" = "$addr" ]; }
wait_for 60 "the camera's address on the device tab" shows_address

step "delete the camera from its row on the Devices page"
e2e_new_tab Device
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

step "Device Setup says the camera was deleted and shows nothing of it"
click_tab "$(tr_key "Main.Device CFG")"
at_main
says_deleted() { dump probe && [[ "$(ui text "$dump" FatherTabWidget labChooseDevice)" == "$deleted_words"* ]]; }
wait_for 30 "Device Setup's words" says_deleted
address_gone() { dump probe && [ "$(ui text "$dump" FatherTabWidget labDeviceAddress 2>/dev/null)" != "$addr" ]; }
wait_for 30 "the camera's address to go" address_gone
step "passed"
