#!/usr/bin/env bash
# The whole program end to end, as a new operator meets it: the real program in a virtual X display
# against the device simulator, driven only by mouse and keyboard events sent from outside
# (xdotool). The first-run wizard sets the administrator's password; the Devices page's LAN search
# finds the camera and adds it; the live page plays its four channels in a 2x2 split; the PTZ panel
# stores a preset, the camera is moved away and the preset brings it back; the four windows are
# saved as a view; the playback page plays yesterday's recording and downloads it; the Users page
# adds a user who may watch the first channel only; the e-map page gets a floor plan with the
# camera and its alarm input; the record plan page opens. The settings dialog turns the alarm
# pop-ups on and picks the light skin; the program is closed and started again: the light skin
# shows and the same four windows play. The simulator raises the alarm input: the pop-up plays the
# linked channel; closed, it uncovers the e-map window with the icon blinking; the event page lists
# the alarm. Closed once more, the new user logs in: the tabs of the last run come back but the
# Devices page, the event page current as it was at the close; live view 1, by then past the
# tabs the bar shows, is picked from the tab list, and only its first window plays.
# Environment: LUMORA_DIST (run-time tree), E2E_SETUP (the administrator writer);
# E2E_SCREENSHOTS=<folder> keeps a small picture of each main page there (scripts/screenshots.sh).
# A run takes 10 minutes on a quiet machine, up to 25 under load.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
. "$here/e2e_lib.sh"
e2e_enter_display "${BASH_SOURCE[0]}"

# One camera on the LAN: four channels, PTZ, short recordings (110 s of every 120 s) reaching
# back over a year (see e2e_playback_yesterday) that download at 32 times real time.
segment=120; gap=10
# How long the alarm pop-up stays.
stay=60
addr="$(random_loopback)"
e2e_make_tree "  <Device id=\"TOUR-CAM\" type=\"1\" sdk=\"0\" address=\"$addr\" port=\"$(free_port "$addr")\" mac=\"00-1A-2B-00-00-7E\"
          channels=\"4\" alarmIn=\"1\" alarmOut=\"1\">
    <User name=\"admin\" password=\"demo1234\"/>
    <Resolution current=\"true\">640*360</Resolution>
    <Records segment=\"$segment\" gap=\"$gap\" days=\"400\" emptyDays=\"2\" downloadSpeed=\"32\"/>
  </Device>"
data="$dist/Organization"
# A first run: no device, no user yet.
e2e_empty_data
rm -f "$data/userinfo.xml"
# The tabs and the live windows come back at the next start. The wizard writes the storage
# folders of a first run: downloads land in the data folder.
e2e_set_config Basic Init 2
e2e_set_config Basic RecoverPreview true
# Downloads are written as MP4.
e2e_set_config Storage Record 2
downloads="$data"
export LUMORA_WIDGET_DUMP="$work/dumps"
mkdir -p "$LUMORA_WIDGET_DUMP"
admin_password="Tour-$RANDOM-Pw1"
user="watcher1"
user_password="Watch-$RANDOM-pw"

# ---------------------------------------------------------------- helpers
abs_click() { xdotool mousemove "$1" "$2" click 1; }
abs_shot() { import -window root -depth 8 -crop "$4x$5+$2+$3" +repage "ppm:$1" 2>/dev/null; }
main_window() { wait_for 30 "the main window" find_window 1000 1599 700 999; }
# new_tab <tile>: a new home tab from the title row's "+", then that tile.
new_tab() {
  click_widget FatherTabWidget titleAddTab painted
  click_widget FatherTabWidget "$1"
}
sessions() { sim_command sessions TOUR-CAM | awk '{print $2}'; }
logged_in() { [ "$(sessions)" -ge 1 ] 2>/dev/null; }
exited() { ! kill -0 "$app_pid" 2>/dev/null; }
position() { ptz_position TOUR-CAM; }
all_cells_moving() { local n; for n in 0 1 2 3; do cell_moving "$n" || return 1; done; }
# At least one alarm row: an alarm raised anew adds its own.
alarm_rows_shown() { dump probe && [ "$(ui rows "$dump" FatherTabWidget tableEvent)" -ge 1 ] 2>/dev/null; }

e2e_start_sim

# ---------------------------------------------------------------- first run
step "first start: the wizard sets the administrator's password"
e2e_start_client
wait_window CInitialization
type_into CInitialization linePassword "$admin_password"
type_into CInitialization lineConfirm "$admin_password"
click_widget CInitialization btnNext
wait_for 30 "the security questions" at CInitialization lineAnswer1
type_into CInitialization lineAnswer1 "Blue"
type_into CInitialization lineAnswer2 "Oslo"
type_into CInitialization lineAnswer3 "Rex"
click_widget CInitialization btnOk
wait_gone CInitialization
[ -s "$data/userinfo.xml" ] || fail "the wizard wrote no user document"
step "log in with the new password"
e2e_login admin "$admin_password"

# ---------------------------------------------------------------- the camera from the LAN
step "Devices page: search the LAN and add the camera"
click_widget FatherTabWidget Device
click_widget FatherTabWidget btnAutoSearch
wait_for 30 "the search dialog" at CDeviceSearchDialog btnSerch
click_widget CDeviceSearchDialog cmbDeviceModel
xdotool key Home Return
click_widget CDeviceSearchDialog btnSerch
found() { dump probe && [ "$(widget_field CDeviceSearchDialog labnum text)" = "$1" ]; }
wait_for 60 "the camera found" found 1
dump table
tx="$(widget_field CDeviceSearchDialog tableAuto x)"; ty="$(widget_field CDeviceSearchDialog tableAuto y)"
xdotool mousemove $((tx + 20)) $((ty + 10)) click 1
click_widget CDeviceSearchDialog btnOk
click_widget CInformation btnOk
type_into CDeviceLogindialog lineUserName admin
type_into CDeviceLogindialog linePassword demo1234
click_widget CDeviceLogindialog btnOk
stored() { grep -q "Adress=\"$addr\"" "$data/data.xml"; }
wait_for 30 "the camera in data.xml" stored
wait_for 60 "the camera logged in" logged_in
click_widget CDeviceSearchDialog btnCancel
wait_gone CDeviceSearchDialog
page_shot devices

# ---------------------------------------------------------------- four live channels
step "live page in a new tab: four channels into the 2x2 split"
new_tab LiveView
main_window
wait_for 30 "the live page" at FatherTabWidget cmbTourPlan
wait_for 30 "the tree to settle" settled 0 30 210 300
e2e_expand_device
for n in 0 1 2 3; do
  double_click $tree_x $((tree_first_channel_y + n * tree_row))
  wait_for 90 "a coloured picture in cell $n" cell_colourful "$n"
done
wait_for 60 "four moving pictures" all_cells_moving
page_shot live
shot "$work/tree_dark.ppm" 0 30 210 300
dark="$(brightness "$work/tree_dark.ppm")"

# ---------------------------------------------------------------- a PTZ preset
step "PTZ: store preset 1 away from home, move on, call it back"
start="$(position)"
shot "$work/left0.ppm" 0 400 210 360
click 105 748
wait_for 30 "the PTZ panel" region_changed "$work/left0.ppm" 0 400 210 360
wait_for 30 "the panel to settle" settled 0 400 210 360
click 400 200 # the first window becomes the active one
shot "$work/left1.ppm" 0 380 210 388
click_widget FatherTabWidget btnMoreFunctions
wait_for 30 "the function pages" region_changed "$work/left1.ppm" 0 380 210 388
wait_for 30 "the panel to settle" settled 0 380 210 388
ptz_pad
ptz_hold TOUR-CAM $((pad_x + 45)) "$pad_y" pan 20
preset_at="$(position)"
[ "$preset_at" != "$start" ] || fail "the pad did not move the camera"
click_widget FatherTabWidget btnPrewsetSet
click_widget FatherTabWidget linePrewset
xdotool key ctrl+a
xdotool type --delay 40 "Door"
click_widget FatherTabWidget btnPrewsetSave
preset_position() { ptz_field TOUR-CAM presets | tr ';' '\n' | awk -F'[@/]' -v n="$1" '$1==n {print $2"/"$3"/"$4; exit}'; }
preset_stored() { [ "$(preset_position 1)" = "$preset_at" ]; }
wait_for 30 "preset 1 on the camera" preset_stored
ptz_hold TOUR-CAM "$pad_x" $((pad_y - 45)) tilt 20
[ "$(position)" != "$preset_at" ] || fail "the camera did not move away"
click_widget FatherTabWidget btnPrewsetLocate
back_at_preset() { [ "$(position)" = "$preset_at" ]; }
wait_for 30 "the camera back at preset 1" back_at_preset

# ---------------------------------------------------------------- a saved view
step "save the four windows as a view"
click_widget FatherTabWidget btnView
wait_for 30 "the view panel" at FatherTabWidget treeWidget CDeviceTreeWidget
read -r vx vy < <(ui find "$dump" FatherTabWidget treeWidget CDeviceTreeWidget)
# A window that opens meanwhile (the processor meter on a busy machine) may close the menu
# under the click: then the operator opens it again.
for attempt in 1 2 3; do
  xdotool mousemove "$vx" "$vy" click 3
  wait_window QMenu
  click_entry "$(tr_key "LiveView.New Group")"
  if poll_for 20 shown CVideoGroupAddDialog; then break; fi
  [ "$attempt" -lt 3 ] || fail "the menu entry opened no group dialog"
  step "no group dialog; the menu again"
done
wait_window CVideoGroupAddDialog
type_into CVideoGroupAddDialog lineGroudName "Entrance"
click_widget CVideoGroupAddDialog btnOk
wait_gone CVideoGroupAddDialog
wait_for 30 "the group in the panel" entry_shown "Entrance"
click_widget FatherTabWidget quadrixButton_saveview
wait_window CSaveViewDialog
type_into CSaveViewDialog lineName "All four"
click_widget CSaveViewDialog btnOk
wait_gone CSaveViewDialog
wait_for 30 "the view in the panel" entry_shown "All four"
grep -q 'Name="All four"' "$data/viewinfo.xml" || fail "viewinfo.xml does not hold the view"

# ---------------------------------------------------------------- yesterday's recording
step "playback page in a new tab: yesterday's recording of channel 1"
new_tab Playback
main_window
main_x=$WX; main_y=$WY
wait_for 30 "the page to settle" settled 0 30 210 300
e2e_playback_tick 1
e2e_playback_yesterday
e2e_playback_search
bar_x() { echo $((bar_l + 6 + ($1 * (bar_w - 12)) / 86400)); }
xdotool mousemove "$(bar_x 3600)" $((bar_t + 22)) click --repeat 2 --delay 80 1
playback_stream() { sim_command streams TOUR-CAM | tr ';' '\n' | grep -q ',playback,'; }
wait_for 60 "a playback stream at the simulator" playback_stream
played_picture() {
  local x y w h
  dump cells >/dev/null
  read -r x y w h <<<"$(widget rect CVideoWidget - 0)" || return 1
  abs_shot "$work/pa.ppm" $((x + 2)) $((y + h / 3)) $((w * 3 / 5)) $((h * 2 / 3 - 4))
  sleep 1
  abs_shot "$work/pb.ppm" $((x + 2)) $((y + h / 3)) $((w * 3 / 5)) $((h * 2 / 3 - 4))
  python3 "$here/ppmcheck.py" colourful "$work/pb.ppm" >/dev/null \
    && python3 "$here/ppmcheck.py" differ "$work/pa.ppm" "$work/pb.ppm" >/dev/null
}
wait_for 60 "yesterday's picture to move" played_picture
page_shot playback

step "stop it and download yesterday's first recording from the results"
# A channel that plays back is not downloaded at the same time.
dump tools
read -r sx sy <<<"$(tool_button "$(tr_key Quadrix.Stop)")" || fail "no stop button"
abs_click "$sx" "$sy"
no_playback() { ! playback_stream; }
wait_for 60 "the playback stream to end" no_playback
WX=$main_x; WY=$main_y
e2e_download_first_result
file_of() { find "$downloads" -type f -name '*.mp4' ! -name '*.part.*' -print | head -n 1; }
duration_of() { ffprobe -v error -show_entries format=duration -of csv=p=0 "$(file_of)" 2>/dev/null; }
readable() { local d; [ -n "$(file_of)" ] && d="$(duration_of)" && [ -n "$d" ] && [ "$d" != "N/A" ]; }
wait_for 180 "a downloaded recording that FFmpeg reads" readable
length_right() { python3 -c 'import sys; sys.exit(0 if abs(float(sys.argv[1]) - float(sys.argv[2])) <= 1 else 1)' "$(duration_of)" $((segment - gap)); }
wait_for 120 "the whole recording ($((segment - gap)) s) downloaded" length_right
step "downloaded $(file_of): $(duration_of) s"
# The two windows would cover the pages that follow.
for class in CDownloadDialog CSeachResultsDialog; do
  if shown "$class"; then
    click_widget "$class" close
    wait_gone "$class"
  fi
done

# ---------------------------------------------------------------- a user with limited rights
step "Users page in a new tab: a user who may watch channel 1 only, without the Devices page"
new_tab User
main_window
wait_for 30 "the users page to settle" settled 0 30 800 300
shot "$work/view0.ppm" 220 40 600 300
click 53 105
wait_for 30 "the edit view" region_changed "$work/view0.ppm" 220 40 600 300
wait_for 30 "the edit view to settle" settled 220 120 800 640
click 442 96
xdotool type --delay 40 "$user"
click 442 162
xdotool type --delay 40 "$user_password"
click 442 206
xdotool type --delay 40 "$user_password"
shot "$work/box0.ppm" 870 293 16 16
click 878 301
wait_for 10 "the Devices box to clear" region_changed "$work/box0.ppm" 870 293 16 16
shot "$work/box1.ppm" 567 464 16 16
click 575 472
wait_for 10 "the channel tick" region_changed "$work/box1.ppm" 567 464 16 16
click 882 745
stored_user() { grep -q "name=\"$user\"" "$data/userinfo.xml"; }
wait_for 30 "the user in userinfo.xml" stored_user
rights="$(sed -n "/name=\"$user\"/,/<\/User>/p" "$data/userinfo.xml")"
[ "$(grep -c '<chnl' <<<"$rights")" = 1 ] && grep -q 'chnl id="[0-9]*:0" right="1"' <<<"$rights" \
  || { echo "$rights" >&2; fail "the user's channel right is not the first channel alone"; }

page_shot users

# ---------------------------------------------------------------- the camera on a map
step "E-map page in a new tab: a floor plan with the camera and its alarm input"
new_tab E_Map
wait_for 60 "the e-map page" at FatherTabWidget newMapSource
floor="$work/floor plan.png"
convert -size 800x600 xc:'#2f5f8f' -fill '#d0d8e0' -draw 'rectangle 100,100 700,500' -fill '#2f5f8f' \
  -draw 'rectangle 120,120 680,480' "png:$floor"
e2e_emap_add_map "$floor" "Ground floor"
device_id="$(e2e_device_id "$addr")"
device_name="$(grep -o "<Device [^>]*ID=\"$device_id\"[^>]*" "$data/data.xml" | grep -o 'DevName="[^"]*"' | cut -d'"' -f2)"
e2e_emap_place "$device_name"
click_widget FatherTabWidget saveBtn
on_map() { [ -f "$data/maps/map.info" ] && [ "$(grep -o '<IDEV ' "$data/maps/map.info" | wc -l)" = 2 ]; }
wait_for 30 "map.info with the camera and the alarm input" on_map
page_shot emap

step "Record plan page in a new tab"
new_tab RecordPlan
wait_for 60 "the record plan page" at FatherTabWidget btnRun
page_shot recordplan

# The alarm input is linked to the e-map and to a pop-up of channel 2, armed all week, as the
# event configuration page saves it; it is read at the next start.
e2e_alarm_link "$device_id" 'AlarmRecord="0" TimeBefore="0" TimeAfter="0" Emap="1" Capture="0" Sound="0" WndCount="4" Open="1"' \
  "<Policy DevID=\"$device_id\" Channel=\"1\" window=\"0\" Prepoint=\"0\" stayTime=\"$stay\" Decoder=\"0\" DecoderChanner=\"0\" Stream=\"2\"/>"

# ---------------------------------------------------------------- settings, kept over a restart
step "settings: alarm pop-ups on, the light skin, kept for the next start"
open_settings
goto_group btnAlarm
# A check box takes clicks on its box and text only: the box at its left end.
tick() {
  local x y w h
  wait_for 30 "the check box $1" at CSystemConfig "$1"
  read -r x y w h < <(ui rect "$dump" CSystemConfig "$1")
  xdotool mousemove $((x + 8)) $((y + h / 2)) click 1
}
for box in ckbAlarmSound ckbEmap ckbEventDialog; do tick "$box"; done
e2e_choose_light_skin
click_widget CSystemConfig btnSave
wait_window CInformation
for key in PopDialog PopEmap EventDialog; do
  [ "$(ini_value Alarm "$key")" = true ] || fail "Config.ini says Alarm/$key=$(ini_value Alarm "$key")"
done
[ "$(ini_value style style)" = 2 ] || fail "Config.ini names skin $(ini_value style style)"
# Not now: the program is closed and started again below.
click_widget CInformation btnCancel
wait_gone CInformation

step "close, start again as admin: light skin, the same four windows play"
e2e_close_client
e2e_check_preview 4
e2e_start_client
e2e_login admin "$admin_password"
click_tab "$(tr_key "Main.Live View") 1"
main_window
wait_for 120 "the four windows playing again" all_cells_moving
shot "$work/tree_light.ppm" 0 30 210 300
light="$(brightness "$work/tree_light.ppm")"
[ "$light" -gt $((dark + 60)) ] || fail "the restarted program does not look light ($dark before, $light now)"
page_shot live_light

# ---------------------------------------------------------------- an alarm
step "raise the alarm input: the pop-up plays channel 2, the e-map window blinks"
wait_for 60 "the camera logged in" logged_in
wait_for 30 "the badge" badge_reads 0
wait_for 60 "the alarm accepted by the simulator" sim_command alarm TOUR-CAM 0 0 on
wait_window CAlarmVideoDlg
wait_for $((stay - 5)) "a moving picture in the pop-up" popup_moving
[ "$(text_of CAlarmVideoDlg labAlarmStr)" = "$device_name/Alarm input 1" ] || fail "the pop-up names $(text_of CAlarmVideoDlg labAlarmStr)"
wait_for 30 "the badge to count the alarm" badge_reads 1
# The pop-up opens over the e-map window: the operator closes it to see the map.
click_widget CAlarmVideoDlg close
wait_gone CAlarmVideoDlg
wait_window CEMapDlg
read -r ex ey ew eh < <(ui rect "$dump" CEMapDlg emapWindowView)
box="$(emap_blink_box "$ex" "$ey" "$ew" "$eh" 6)" || box=""
# The program ends an alarm input 10 s after its start unless the device reports it again, and
# the checks of the first pop-up above can take longer than that. When no blink was seen, the
# alarm is raised anew (at most three times) with the screenshots of the e-map view running from
# before the raise: only those taken after the pop-up was found gone count (its video may show
# both colours).
for attempt in 2 3 4; do
  [ -z "$box" ] || break
  step "no blink seen after the pop-up closed; raised again (try $attempt)"
  sim_command alarm TOUR-CAM 0 0 off >/dev/null || true
  blink_record_start "$ex" "$ey" "$ew" "$eh" 20
  wait_for 60 "the alarm accepted by the simulator" sim_command alarm TOUR-CAM 0 0 on
  wait_window CAlarmVideoDlg
  click_widget CAlarmVideoDlg close
  wait_gone CAlarmVideoDlg
  blink_record_box "$(stat -c %.3Y "$dump")" || true
  box="$blink_box"
done
[ -n "$box" ] || fail "the alarm icon never blinked yellow and green"
step "the alarm input's label blinks at $box"
sim_command alarm TOUR-CAM 0 0 off >/dev/null || fail "the simulator refused to end the alarm"
click_widget CEMapDlg close
wait_gone CEMapDlg
step "the event page holds the alarm"
read -r bx by bw bh < <(ui geometry "$dump" CAlarmEventDialog) || fail "the badge is not shown"
xdotool mousemove $((bx + bw / 2)) $((by + bh / 2)) click --repeat 2 --delay 80 1
wait_for 60 "the event page" at FatherTabWidget tableEvent
wait_for 30 "the alarm row" alarm_rows_shown
page_shot events

# ---------------------------------------------------------------- the limited user
step "close, log in as the new user: only the first window plays, no Devices page"
e2e_close_client
e2e_check_preview 4
e2e_start_client
e2e_login "$user" "$user_password"
wait_for 60 "the event page, current as at the close" at FatherTabWidget tableEvent
click_tab "$(tr_key "Main.Live View") 1"
main_window
wait_for 120 "the first window playing" cell_moving 0
for n in 1 2 3; do
  cell_colourful "$n" && fail "window $n plays a channel the user may not watch"
done
dump tabs
ui tab "$dump" "$(tr_key Main.Devices)" >/dev/null && fail "the Devices page came back for the user"
ui tab "$dump" "$(tr_key Main.Playback)" >/dev/null || fail "the Playback page did not come back for the user"
step "passed"
