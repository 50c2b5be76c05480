#!/usr/bin/env bash
# A camera that refuses the login, over restarts, end to end: the real program under a virtual X
# display against the device simulator, driven only by mouse and keyboard events (xdotool). The
# camera (which locks the account after 5 failed logins) was given a new password while the
# program was closed, as a reboot with a new password does; the program keeps the old one. The
# first start sends it once: the camera counts 1 failed login and the live window showing the
# camera says the login was refused. Five more starts (closed through the title row and its
# question each time) send nothing: the count stays 1, the account is not locked, and each start's
# live window says the refusal again. In the last start a second camera plays by time on the
# playback page, in the e-map window's pop-up and in a tour's window on the live page, then takes a
# new password and drops its connections, as a reboot does: each of those windows says the login
# was refused, never that it is connecting or offline. 60 s after the last start the count is still
# 1 and every window still says the refusal. Modify on the Devices page with the new password: the
# tour's window plays again (the tour's task lasts an hour, so no turn of the tour opens it anew).
# The refusal is kept in the data folder as a fingerprint, never the password.
# Environment: LUMORA_DIST (run-time tree), E2E_SETUP (the administrator writer).
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
. "$here/e2e_lib.sh"
e2e_enter_display "${BASH_SOURCE[0]}"

addr="$(random_loopback)"
addr2="$(random_loopback)"
# IPC-Reboot, first in the trees, plays in the last start and is then given a new password.
e2e_make_tree "  <Device id=\"IPC-Reboot\" type=\"1\" sdk=\"0\" address=\"$addr2\" port=\"$(free_port "$addr2")\" mac=\"00-1A-2B-00-00-0D\"
          channels=\"2\" alarmIn=\"1\">
    <User name=\"admin\" password=\"demo1234\"/>
    <Resolution current=\"true\">640*360</Resolution>
    <Records segment=\"120\" gap=\"10\" days=\"400\" emptyDays=\"2\"/>
  </Device>
  <Device id=\"IPC-Refuse\" type=\"1\" sdk=\"0\" address=\"$addr\" port=\"$(free_port "$addr")\" mac=\"00-1A-2B-00-00-0C\"
          channels=\"2\" lockAfter=\"5\">
    <User name=\"admin\" password=\"demo1234\"/>
    <Resolution current=\"true\">640*360</Resolution>
  </Device>"
org="$dist/Organization"
dev_id="$(e2e_device_id "$addr")"
# One tour plan: a task of one window showing IPC-Reboot's second channel for the hour.
{
  echo '<?xml version="1.0" encoding="UTF-8"?>'
  echo '<MonitorScheme>'
  echo '  <Plans idCreator="2">'
  echo '    <Plan idPlan="1" name="Reboot">'
  echo '      <Task id="1" name="Reboot" windows="1" time="3600">'
  echo "        <Window wndNO=\"1\"><Channel id=\"$(e2e_device_id "$addr2")\" no=\"1\" subStream=\"2\" timeSpan=\"3600\" presetPos=\"0\"/></Window>"
  echo '      </Task>'
  echo '    </Plan>'
  echo '  </Plans>'
  echo '</MonitorScheme>'
} >"$org/MonitorScheme.xml"
chmod 600 "$org/MonitorScheme.xml"
# The live page comes back at each start with the camera's first channel in its first window.
e2e_restore_live "$dev_id"
export LUMORA_WIDGET_DUMP="$work/dumps"
mkdir -p "$LUMORA_WIDGET_DUMP"

failed_logins() { sim_command failures IPC-Refuse admin | sed -n 's/.*failed=\([0-9]*\).*/\1/p'; }
refused_once() { [ "$(failed_logins)" = 1 ]; }
refused_text="$(tr_key "Tip.Login refused: wrong user name or password.") $(tr_key "Tip.Log in or Modify to try again.")"
[ -n "$refused_text" ] || fail "no words for a refused login in the language file"
# page_words: the words over the first window shown on the main window's page (not the pop-up's).
page_words() {
  python3 - "$dump" <<'PY'
import json, sys
for window in json.load(open(sys.argv[1]))["windows"]:
    for w in window["widgets"]:
        v = w.get("visible", w["rect"])
        if w["class"] == "CVideoWidget" and w["name"] != "emapVideo" and v["w"] > 0 and v["h"] > 0:
            print(w.get("text", ""))
            sys.exit(0)
sys.exit(1)
PY
}
says_refused() { dump probe && [ "$(page_words)" = "$refused_text" ]; }
still_once() {
  [ "$(failed_logins)" = 1 ] || fail "the camera counts $(failed_logins) failed logins after start $1"
  sim_command failures IPC-Refuse admin | grep -q "locked=0" || fail "the camera locked the account after start $1"
}

e2e_start_sim
sim_command password IPC-Refuse admin n3w-demo1234 >/dev/null

step "start 1: the stored password goes out once and is refused"
e2e_start_client
e2e_login
e2e_open_live_page
wait_for 60 "the camera to refuse the stored password" refused_once
wait_for 60 "the live window to say the login was refused" says_refused
still_once 1
[ -f "$org/RefusedLogins.json" ] || fail "the refusal is not kept in the data folder"
[ "$(stat -c %a "$org/RefusedLogins.json")" = 600 ] || fail "RefusedLogins.json is not 0600"
! grep -q "demo1234" "$org/RefusedLogins.json" || fail "RefusedLogins.json holds the password"

for start in 2 3 4 5 6; do
  e2e_close_client
  echo "run $((start - 1)) ended with status $app_status"
  step "start $start: nothing goes out, the live window says the refusal"
  e2e_start_client
  e2e_login
  wait_for 60 "the live window to say the login was refused" says_refused
  still_once $start
done

# ---------------------------------------------------------------- a camera that reboots with a new password
# IPC-Reboot plays by time on the playback page and in the e-map window's pop-up; then it drops its connections with a new password.
MX=$WX; MY=$WY
at_main() { WX=$MX; WY=$MY; WW=1024; WH=768; }
reboot_streams() { sim_command streams IPC-Reboot | tr ';' '\n' | grep -c ",$1," || true; }
bar_x() { echo $((bar_l + 6 + ($1 * (bar_w - 12)) / 86400)); }
floor="$work/floor.png"
convert -size 800x600 xc:'#2f5f8f' -fill '#d0d8e0' -draw 'rectangle 100,100 700,500' "png:$floor"

step "IPC-Reboot by time on the playback page"
e2e_new_tab Playback
at_main
wait_for 30 "the playback page" at FatherTabWidget - CQuadrixTimeBar
wait_for 30 "the page to settle" settled 0 30 210 300
e2e_playback_tick 1
e2e_playback_yesterday
e2e_playback_search
xdotool mousemove "$(bar_x 3600)" $((bar_t + 22)) click --repeat 2 --delay 80 1
playing() { [ "$(reboot_streams playback)" -ge 1 ]; }
wait_for 60 "the playback stream at IPC-Reboot" playing

step "IPC-Reboot on a map of the e-map page"
e2e_new_tab E_Map
at_main
wait_for 60 "the e-map page" at FatherTabWidget newMapSource
e2e_emap_add_map "$floor" "Ground floor"
e2e_emap_place IPC-Reboot
click_widget FatherTabWidget saveBtn
on_map() { [ -f "$org/maps/map.info" ] && [ "$(grep -o '<IDEV ' "$org/maps/map.info" | wc -l)" = 2 ]; }
wait_for 30 "map.info with the camera" on_map

live_streams() { [ "$(sim_command streams IPC-Reboot | tr ';' '\n' | grep -c 'live,ch=' || true)" -ge "$1" ]; }
live_tab="$(tr_key "Main.Live View") 1"
click_tab "$live_tab"
at_main
step "a tour of IPC-Reboot's second channel from the live page's tool bar"
tour_running() { dump probe && [ "$(widget tip QPushButton btnTourPlan)" = "$(tr_key "LiveView.stop tour")" ]; }
tour_stopped() { ! tour_running; }
click_widget FatherTabWidget cmbTourPlan
click_entry "Reboot"
wait_gone QComboBoxPrivateContainer
click_widget FatherTabWidget btnTourPlan
wait_for 30 "the tour running" tour_running
wait_for 60 "the tour's window" grid_cells 1
wait_for 90 "the tour's picture" grid_cell_moving 0
wait_for 30 "the tour's live stream at IPC-Reboot" live_streams 1
step "IPC-Reboot's video from the e-map window's map"
click_widget FatherTabWidget btnEmap
wait_window CEMapDlg
click_entry "Ground floor"
xdotool key Right
click_entry "IPC-Reboot CH1"
dump view
read -r vx vy vw vh < <(ui rect "$dump" CEMapDlg emapWindowView) || fail "no map view in the e-map window"
xdotool mousemove $((vx + vw / 2 + 5)) $((vy + vh / 2 - 8)) click 1
popup_shown() { dump probe && ui geometry "$dump" CViewDialog >/dev/null; }
wait_for 30 "the pop-up video" popup_shown
wait_for 60 "the pop-up's live stream at IPC-Reboot" live_streams 2

step "IPC-Reboot takes a new password and drops every connection"
reboot_password="n3w-$RANDOM-x"
sim_command password IPC-Reboot admin "$reboot_password" >/dev/null || fail "the simulator refused the password change"
sim_command drop IPC-Reboot >/dev/null || fail "the simulator refused the drop"
reboot_refused() { [[ "$(sim_command failures IPC-Reboot admin)" =~ failed=[1-9] ]]; }
wait_for 90 "IPC-Reboot to refuse the login" reboot_refused
# words_ok <what> <words>: the refusal, and never the retry count of a connecting window.
words_ok() { [ "$2" = "$refused_text" ] && [[ "$2" != *"Connecting to the device... (try"* ]]; }
emap_says() { dump probe && words_ok "the e-map video" "$(ui text "$dump" CViewDialog emapVideo)"; }
visible_says() { dump probe && words_ok "$1" "$(page_words)"; }
tab_says() { click_tab "$1"; at_main; wait_for 30 "$2 to say the login was refused" visible_says "$2"; }
wait_for 60 "the e-map video to say the login was refused" emap_says
tab_says "$(tr_key Main.Playback)" "the playback window"
tab_says "$live_tab" "the tour's window"

step "60 s after the last start: still one failed login, and every window says why it waits"
for _ in $(seq 60); do
  still_once 6
  sleep 1
done
emap_says || fail "the e-map video now says: $(ui text "$dump" CViewDialog emapVideo)"
click_tab "$(tr_key Main.Playback)"
at_main
wait_for 10 "the playback page" at FatherTabWidget - CQuadrixTimeBar
visible_says "the playback window" || fail "the playback window now says: $(page_words)"
click_tab "$live_tab"
at_main
wait_for 10 "the live page" at FatherTabWidget btnTourPlan
visible_says "the tour's window" || fail "the tour's window now says: $(page_words)"
click_widget CEMapDlg close
wait_gone CEMapDlg

step "Modify with IPC-Reboot's new password: the tour's window plays again"
e2e_new_tab Device
at_main
wait_for 60 "the Devices page" at FatherTabWidget btnModify
click_widget FatherTabWidget btnModify
wait_window CDeviceAddDialog
[ "$(widget_field CDeviceAddDialog lineIPDomain text)" = "$addr2" ] || fail "the first row's Modify is not IPC-Reboot's"
type_into CDeviceAddDialog linePassword "$reboot_password"
click_widget CDeviceAddDialog btnadd
wait_gone CDeviceAddDialog
reboot_in() { [ "$(sim_command sessions IPC-Reboot | awk '{print $2}')" -ge 1 ] 2>/dev/null; }
wait_for 60 "IPC-Reboot logged in with its new password" reboot_in
click_tab "$live_tab"
at_main
tour_plays() { grid_cells 1 && grid_cell_moving 0 && [ -z "$(page_words)" ]; }
wait_for 90 "the tour's window playing IPC-Reboot again" tour_plays
tour_running || fail "the tour stopped"
step "stop the tour: the live window it took says the refusal again"
click_widget FatherTabWidget btnTourPlan
wait_for 30 "the tour stopped" tour_stopped
wait_for 30 "the live window to say the login was refused" says_refused
# The e-map pop-up has the question's size: the question is found by its class.
click $((WW - 18)) 12
wait_window CInformation
click_widget CInformation btnOk
e2e_wait_exit 60
echo "last run ended with status $app_status"
step "passed"
