#!/usr/bin/env bash
# The system settings dialog end to end: the real program in a virtual X display against the device
# simulator, driven only by mouse and keyboard events sent from outside (xdotool). Opens the dialog
# from the title row, checks its screen, chooses another snapshot folder through the folder chooser
# and saves; a snapshot taken on the live page then lands in that folder. A default device port
# typed out of range (70000) is refused with words and Config.ini reads back unchanged. Then
# switches the skin to
# the light one, saves, answers the restart question, logs in to the restarted program and checks
# that the light skin shows.
# Environment: LUMORA_DIST (run-time tree), E2E_SETUP (the administrator writer).
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
. "$here/e2e_lib.sh"
e2e_enter_display "${BASH_SOURCE[0]}"

addr="$(random_loopback)"
e2e_make_tree "  <Device id=\"IPC-Settings\" type=\"1\" sdk=\"0\" address=\"$addr\" port=\"$(free_port "$addr")\" mac=\"00-1A-2B-00-00-0B\"
          channels=\"4\" alarmIn=\"1\" alarmOut=\"1\">
    <User name=\"admin\" password=\"demo1234\"/>
    <Resolution current=\"true\">640*360</Resolution>
  </Device>"
export LUMORA_WIDGET_DUMP="$work/dumps"
mkdir -p "$LUMORA_WIDGET_DUMP"
snaps="$work/snapshots"
mkdir -p "$snaps"
click_at() { xdotool mousemove "$1" "$2" click 1; }
picture_folder_is() { dump probe && [ "$(ui text "$dump" CSystemConfig linePicturePath)" = "$1" ]; }
snapshot_in_folder() { find "$snaps" -type f \( -iname '*.jpg' -o -iname '*.bmp' \) -size +1k -print | grep -q .; }

e2e_start_sim
# Default device values filled in, so that the port field takes typing.
e2e_set_config Device AutoFill true
e2e_set_config Device Port 37777
step "start the client and log in (dark skin)"
e2e_start_client
e2e_login
wait_for 30 "the home page to settle" settled 0 150 1024 550
shot "$work/home_dark.ppm" 0 150 1024 550
dark="$(brightness "$work/home_dark.ppm")"
step "home page brightness in the dark skin: $dark"

step "fill the 2x2 split on the live page"
e2e_open_live_page
e2e_expand_device
# Four channels, as the live page's own run: the first window is the active one again.
for n in 0 1 2 3; do
  double_click $tree_x $((tree_first_channel_y + n * tree_row))
  wait_for 90 "a coloured picture in cell $n" cell_colourful "$n"
done
main_wx=$WX; main_wy=$WY

step "open the settings dialog from the title row"
open_settings
dump settings
ui check "$dump" "$dist/Language/English.ini" CSystemConfig || fail "the settings dialog does not look finished (dark skin)"

step "choose the snapshot folder through the folder chooser"
goto_group btnRecord
rect_of_picture() { dump probe && read -r RX RY RW RH < <(ui rect "$dump" CSystemConfig linePicturePath); }
wait_for 30 "the snapshot folder field" rect_of_picture
# The chooser button sits at the right end of the field.
click_at $((RX + RW - RH / 2)) $((RY + RH / 2))
wait_window QFileDialog
type_into QFileDialog fileNameEdit "$snaps"
# A completion list may take the first Return; an emptied field then accepts the folder shown.
chooser_gone() { xdotool key Return; poll_for 2 gone QFileDialog; }
wait_for 30 "the folder chooser to accept" chooser_gone
wait_for 30 "the new folder in the field" picture_folder_is "$snaps"

step "save"
click_widget CSystemConfig btnSave
wait_gone CSystemConfig
[ "$(ini_value Storage PicturePath)" = "$snaps" ] || fail "Config.ini names $(ini_value Storage PicturePath) as the snapshot folder"

step "a snapshot on the live page lands in the new folder"
WX=$main_wx; WY=$main_wy
snapshot_x=265; bar_y=11
# A click that only closes a pop-up (the processor meter opens itself under load) takes no
# snapshot: click again until the file is there.
snap_and_look() { click $(($(cell_x 0) + snapshot_x)) $(($(cell_y 0) + bar_y)); poll_for 2 snapshot_in_folder; }
wait_for 60 "the snapshot file in $snaps" snap_and_look
find "$snaps" -type f -print

step "a default device port out of range is refused with words; Config.ini stays as it was"
open_settings
goto_group btnDeviceManager
cp "$dist/Organization/Config.ini" "$work/config_before_port.ini"
type_into CSystemConfig linePort 70000
port_typed() { dump probe && [ "$(ui text "$dump" CSystemConfig linePort)" = 70000 ]; }
wait_for 30 "70000 in the port field" port_typed
click_widget CSystemConfig btnSave
wait_window CInformation
dump port_refused
told="$(ui text "$dump" CInformation labtext)"
range="$(tr_key 'Main.not a whole number from %1 to %2.')"
range="${range/\%1/1}"
range="${range/\%2/65535}"
expected="$(tr_key Main.Port:) 70000: $range"
grep -qxF -- "$expected" <<<"$told" || fail "the refusal reads: $told (expected a line: $expected)"
step "the refusal: $(tr '\n' '|' <<<"$told")"
click_widget CInformation btnOk
wait_gone CInformation
shown CSystemConfig || fail "the settings dialog closed after a refused save"
cmp -s "$work/config_before_port.ini" "$dist/Organization/Config.ini" || fail "Config.ini changed after a refused save"
[ "$(ini_value Device Port)" = 37777 ] || fail "Config.ini names port $(ini_value Device Port)"
click_widget CSystemConfig btnCancel
wait_gone CSystemConfig

step "switch to the light skin and save"
open_settings
e2e_choose_light_skin
click_widget CSystemConfig btnSave
step "answer the restart question"
wait_window CInformation
click_widget CInformation btnOk
e2e_wait_exit 60
echo "first run ended with status $app_status"
[ "$(ini_value style style)" = 2 ] || fail "Config.ini names skin $(ini_value style style)"

step "the restarted program shows the light skin"
e2e_adopt_restarted
e2e_login
wait_for 30 "the home page to settle" settled 0 150 1024 550
shot "$work/home_light.ppm" 0 150 1024 550
light="$(brightness "$work/home_light.ppm")"
step "home page brightness in the light skin: $light"
[ "$light" -gt $((dark + 60)) ] || fail "the restarted program does not look light ($dark before, $light now)"
open_settings
dump settings_light
ui check "$dump" "$dist/Language/English.ini" CSystemConfig || fail "the settings dialog does not look finished (light skin)"
click_widget CSystemConfig btnCancel
wait_gone CSystemConfig
step "passed"
