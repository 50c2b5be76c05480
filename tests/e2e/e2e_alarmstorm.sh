#!/usr/bin/env bash
# The event list under an alarm storm, end to end: a recorder's four alarm inputs are linked to the
# pop-up and armed all week; with the pop-up on and the Events page open the simulator starts
# 30,000 alarms at 1,000 a second. During and after the storm every click on a page tab must be
# answered, the list must keep its cap of rows and its counter must agree.
# Environment: LUMORA_DIST, E2E_SETUP.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
. "$here/e2e_lib.sh"
e2e_enter_display "${BASH_SOURCE[0]}"

addr="$(random_loopback)"
e2e_make_tree "  <Device id=\"NVR-Storm\" type=\"2\" sdk=\"0\" address=\"$addr\" port=\"$(free_port "$addr")\" mac=\"00-1A-2B-00-00-1E\"
          channels=\"16\" alarmIn=\"16\" alarmOut=\"1\">
    <User name=\"admin\" password=\"demo1234\"/>
    <Resolution current=\"true\">640*360</Resolution>
  </Device>"
e2e_set_config Alarm PopDialog true
e2e_set_config Alarm EventDialog true
export LUMORA_WIDGET_DUMP="$work/dumps"
mkdir -p "$LUMORA_WIDGET_DUMP"
device_id="$(e2e_device_id "$addr")"
[ -n "$device_id" ] || fail "the recorder is not in data.xml"
e2e_alarm_link "$device_id" 'AlarmRecord="0" TimeBefore="10" TimeAfter="60" Emap="0" Capture="0" Sound="0" WndCount="4" Open="1"' \
  "<Policy DevID=\"$device_id\" Channel=\"0\" window=\"0\" Prepoint=\"0\" stayTime=\"5\" Decoder=\"0\" DecoderChanner=\"0\" Stream=\"2\"/>" \
  "0 1 2 3"
logged_in() { [[ "$(sim_command sessions NVR-Storm)" =~ ^OK\ [1-9] ]]; }

e2e_start_sim
step "start the client"
e2e_start_client
e2e_login
wait_window FatherTabWidget
wait_for 60 "the recorder to be logged in" logged_in
wait_for 30 "the badge" badge_reads 0
read -r bx by bw bh < <(ui geometry "$dump" CAlarmEventDialog)
step "open the Events page from the badge"
xdotool mousemove $((bx + bw / 2)) $((by + bh / 2)) click --repeat 2 --delay 80 1
wait_for 60 "the event page" at FatherTabWidget tableEvent
read -r mx my mw mh < <(ui geometry "$dump" FatherTabWidget)
events_xy="$(ui tab "$dump" "$(tr_key Main.Event)")" || fail "no Events tab"
home_xy="$(ui tab "$dump" "$(tr_key "Main.new Tab")")" || fail "no home tab"

# The page area below the tab row, by pixels: the home page is still, the event list is not.
page_shot() { import -window root -depth 8 -crop "900x500+$((mx + 60))+$((my + 80))" +repage "ppm:$1" 2>/dev/null; }
home_shown() { page_shot "$work/page.ppm" && cmp -s "$work/home.ppm" "$work/page.ppm"; }
events_shown() { page_shot "$work/page.ppm" && ! cmp -s "$work/home.ppm" "$work/page.ppm"; }
home_settled() { page_shot "$work/home.ppm" && sleep 0.5 && home_shown; }
xdotool mousemove ${home_xy% *} ${home_xy#* } click 1
wait_for 30 "the home page to settle" home_settled
xdotool mousemove ${events_xy% *} ${events_xy#* } click 1
wait_for 30 "the event page" events_shown

# answer <seconds> <tab x y> <shown test> <what>: clicks the tab and times the page's change on
# screen, which must come within the limit.
slowest=0; slowest_what=""; clicks=0
answer() {
  local limit=$1 begin took
  shift
  begin=${EPOCHREALTIME/./}
  xdotool mousemove ${1% *} ${1#* } click 1
  poll_for "$limit" "$2" || fail "no answer within $limit s to a click on the $3 tab ($4)"
  took=$(((${EPOCHREALTIME/./} - begin) / 1000))
  clicks=$((clicks + 1))
  if [ "$took" -gt "$slowest" ]; then slowest=$took; slowest_what="$3 tab, $4"; fi
}
storm_running() { kill -0 "$storm_pid" 2>/dev/null; }

step "30,000 alarm starts at 1,000 a second"
python3 "$here/alarmstorm.py" "$control_port" NVR-Storm 4 30000 1000 >"$work/storm.txt" 2>&1 &
storm_pid=$!
# The pop-up comes up over the main window (no window manager here to put the main window in
# front on a click): its title bar is dragged to the screen's corner.
wait_window CAlarmVideoDlg
drag $((WX + 100)) $((WY + 12)) 1580 980
popup_aside() { dump probe && read -r px py _ < <(ui geometry "$dump" CAlarmVideoDlg) && [ "$px" -ge $((mx + mw)) ]; }
wait_for 30 "the pop-up in the corner" popup_aside

step "page tabs clicked during the storm"
during=0
while storm_running; do
  answer 20 "$home_xy" home_shown home "during the storm"
  answer 20 "$events_xy" events_shown Events "during the storm"
  during=$((during + 2))
done
wait "$storm_pid" || fail "the storm did not go through: $(cat "$work/storm.txt")"
storm_pid=""
[ "$during" -ge 6 ] || fail "only $during clicks fell in the storm"
step "$(cat "$work/storm.txt"); $during clicks answered during it"

step "the list holds its cap"
counter_reads() {
  dump probe && [ "$(ui text "$dump" FatherTabWidget labHandlenum)" = \
    "$(tr_key "Event.Total %1 alarms." | sed "s/%1/10000/") $(tr_key Event.Handled:) $1, $(tr_key Event.Unhandled:) $2" ]
}
wait_for 60 "the counter of a full list" counter_reads 0 10000

# With the storm over and the list full a click has nothing else to wait for: the limit is tight
# (a paint that went over every row took several seconds a click here).
step "page tabs clicked after the storm"
for round in 1 2 3; do
  answer 4 "$home_xy" home_shown home "after the storm"
  answer 4 "$events_xy" events_shown Events "after the storm"
done
step "$clicks clicks answered, the slowest in ${slowest} ms ($slowest_what)"

step "a row handled"
click_widget FatherTabWidget btndone
wait_for 30 "the counter with one alarm handled" counter_reads 1 9999
step "passed"
