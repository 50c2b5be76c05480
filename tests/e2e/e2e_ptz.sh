#!/usr/bin/env bash
# The PTZ panel end to end: the real program in a virtual X display against the device simulator,
# driven only by mouse and keyboard events sent from outside (xdotool). Plays a channel of a dome
# camera, steers it with the pad, stores preset 1, moves away and calls preset 1; the simulator's
# control port must report the camera back at the stored position. Deleting the preset asks first
# (a question): Cancel keeps it on the camera, OK removes it.
# Environment: LUMORA_DIST, E2E_SETUP; E2E_SKIN=1 (dark, default) or 2 (light);
# E2E_SCREENSHOT=<file.png> keeps a picture of the page with the PTZ panel open.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
. "$here/e2e_lib.sh"
e2e_enter_display "${BASH_SOURCE[0]}"

addr="$(random_loopback)"
e2e_make_tree "  <Device id=\"PTZ-Dome\" type=\"1\" sdk=\"0\" address=\"$addr\" port=\"$(free_port "$addr")\" mac=\"00-1A-2B-00-00-0A\"
          channels=\"4\" alarmIn=\"1\" alarmOut=\"1\">
    <User name=\"admin\" password=\"demo1234\"/>
    <Resolution current=\"true\">640*360</Resolution>
  </Device>"
skin="${E2E_SKIN:-1}"
sed -i "s/^style=.*/style=$skin/" "$dist/Organization/Config.ini"

# Layout of the main window (1024x768): the organisation tree on the left, the 2x2 grid right of it.
# The light skin's tab bar is 68 pixels high instead of 30 and its tree rows are 18 pixels high; the
# PTZ panel sits at the bottom of the left column in both.
if [ "$skin" = 2 ]; then top=68; tree_device_y=176; tree_first_channel_y=194; else top=30; tree_device_y=143; tree_first_channel_y=165; fi
grid_x=210; grid_y=$top; cell_w=404; cell_h=349; bar_h=20
picture() { shot "$1" $((grid_x + 40)) $((grid_y + bar_h + 40)) $((cell_w - 80)) $((cell_h - bar_h - 80)); }
cell_colourful() { picture "$work/cell.ppm" && python3 "$here/ppmcheck.py" colourful "$work/cell.ppm" >/dev/null; }
tree_x=134
# The left column's PTZ button; the panel's own rows are found by name once it is open.
ptz_button_y=748

# ptz_field <name>: one value of the simulator's report on channel 0 of the camera.
ptz_report() { sim_command ptz PTZ-Dome 0; }
ptz_field() { ptz_report | tr ' ' '\n' | awk -F= -v k="$1" '$1==k {print $2; exit}'; }
position() { echo "$(ptz_field pan)/$(ptz_field tilt)/$(ptz_field zoom)"; }
moving_is() { [ "$(ptz_field moving)" = "$1" ]; }
preset_position() { ptz_field presets | tr ';' '\n' | awk -F'[@/]' -v n="$1" '$1==n {print $2"/"$3"/"$4; exit}'; }

# The delete question is found and checked through the program's widget dumps.
export LUMORA_WIDGET_DUMP="$work/dumps"
mkdir -p "$LUMORA_WIDGET_DUMP"
english="$dist/Language/English.ini"

e2e_start_sim
step "start the client"
e2e_start_client
step "log in"
e2e_login
step "open the live page from its home tile"
shot "$work/tree0.ppm" 0 "$top" 210 300
click 141 151
wait_for 30 "the live page" region_changed "$work/tree0.ppm" 0 "$top" 210 300
wait_for 30 "the tree to settle" settled 0 "$top" 210 300
shot "$work/tree1.ppm" 0 $((tree_device_y + 7)) 210 100
click 41 "$tree_device_y"
wait_for 30 "the channel rows" region_changed "$work/tree1.ppm" 0 $((tree_device_y + 7)) 210 100
step "double-click the camera's first channel"
double_click $tree_x $tree_first_channel_y
wait_for 90 "a coloured picture in the first cell" cell_colourful
start="$(position)"
[ "$start" = "0/0/10" ] || fail "the camera does not start at its home position: $start"

step "open the PTZ panel"
shot "$work/left0.ppm" 0 400 210 360
click 105 "$ptz_button_y"
wait_for 30 "the PTZ panel" region_changed "$work/left0.ppm" 0 400 210 360
wait_for 30 "the panel to settle" settled 0 400 210 360
step "make the playing window active"
click 400 $((top + 170))
step "show the function pages"
shot "$work/left1.ppm" 0 380 210 388
click_widget FatherTabWidget btnMoreFunctions
wait_for 30 "the function pages" region_changed "$work/left1.ppm" 0 380 210 388
wait_for 30 "the panel to settle" settled 0 380 210 388
ptz_pad
[ -z "${E2E_PROBE:-}" ] || { import -window root "$work/probe.png"; fail "probe"; }

# hold <x> <y> <field> <at least>: presses the pad there until the camera's field has moved that
# far (tenths of a degree), then releases it.
hold() {
  local x=$1 y=$2 field=$3 goal=$4
  xdotool mousemove $((WX + x)) $((WY + y)) mousedown 1
  moved() { [ "$(ptz_field "$field")" -ge "$goal" ]; }
  wait_for 30 "the camera to turn ($field)" moved
  xdotool mouseup 1
  wait_for 30 "the camera to stop" moving_is -
}
step "press and release the pad's right sector"
hold $((pad_x + 45)) "$pad_y" pan 20
here_pos="$(position)"
[ "$here_pos" != "$start" ] || fail "the pad did not move the camera"
last="$(ptz_field last)"
case "$last" in 0/3/8/8/1) ;; *) fail "the last PTZ command was $last, not the right-stop at speed 8" ;; esac
step "store preset 1 named Door at $here_pos"
click_widget FatherTabWidget btnPrewsetSet
click_widget FatherTabWidget linePrewset
xdotool key ctrl+a
xdotool type --delay 40 "Door"
click_widget FatherTabWidget btnPrewsetSave
stored() { [ "$(preset_position 1)" = "$here_pos" ]; }
wait_for 30 "preset 1 on the camera" stored
ptz_field presets | grep -q "1@$here_pos/Door" || fail "preset 1 is not named Door: $(ptz_field presets)"
step "move away"
hold "$pad_x" $((pad_y - 45)) tilt 20
away="$(position)"
[ "$away" != "$here_pos" ] || fail "the camera did not move away"
step "call preset 1"
click_widget FatherTabWidget btnPrewsetLocate
back() { [ "$(position)" = "$here_pos" ]; }
wait_for 30 "the camera back at preset 1 ($here_pos, now $(position))" back
step "deleting preset 1 asks first; Cancel keeps it on the camera"
# The preset's edit row (Set), then its Delete button.
click_widget FatherTabWidget btnPrewsetSet
delete_question() {
  click_widget FatherTabWidget btnPrewsetDelete
  wait_window CInformation
  faults="$(ui check "$dump" "$english" CInformation)" || fail "the delete question does not look finished: $faults"
  [ "$(ui kind "$dump")" = "question question" ] || fail "the delete question is not captioned as a question with its icon: $(ui kind "$dump")"
}
delete_question
click_widget CInformation btnCancel
wait_gone CInformation
[ "$(preset_position 1)" = "$here_pos" ] || fail "a cancelled deletion changed preset 1: $(ptz_field presets)"
step "OK deletes it from the camera"
delete_question
click_widget CInformation btnOk
wait_gone CInformation
preset_gone() { [ -z "$(preset_position 1)" ]; }
wait_for 30 "preset 1 gone from the camera (now: $(ptz_field presets))" preset_gone
if [ -n "${E2E_SCREENSHOT:-}" ]; then
  import -window root -crop "${WW}x${WH}+${WX}+${WY}" +repage "$E2E_SCREENSHOT"
  step "page picture written to $E2E_SCREENSHOT"
fi
step "passed"
