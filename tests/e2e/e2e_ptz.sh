#!/usr/bin/env bash
# The PTZ panel end to end: the real program in a virtual X display against the device simulator,
# driven only by mouse and keyboard events sent from outside (xdotool). Plays a channel of a dome
# camera, steers it with the pad, stores preset 1, moves away and calls preset 1; the simulator's
# control port must report the camera back at the stored position.
# Environment: LUMORA_DIST, E2E_SETUP; E2E_SKIN=1 (dark, default) or 2 (light);
# E2E_SCREENSHOT=<file.png> keeps a picture of the page with the PTZ panel open.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
. "$here/e2e_lib.sh"
e2e_enter_display "${BASH_SOURCE[0]}"

addr="$(random_loopback)"
e2e_make_tree "  <Device id=\"PTZ-Dome\" type=\"2\" sdk=\"0\" address=\"$addr\" port=\"$(free_port "$addr")\" mac=\"00-1A-2B-00-00-0A\"
          channels=\"4\" alarmIn=\"1\" alarmOut=\"1\">
    <User name=\"admin\" password=\"demo1234\"/>
    <Resolution current=\"true\">640*360</Resolution>
  </Device>"
skin="${E2E_SKIN:-1}"
sed -i "s/^style=.*/style=$skin/" "$dist/Organization/Config.ini"

# Layout of the main window (1024x768): the organisation tree on the left, the 2x2 grid right of it.
grid_x=210; grid_y=30; cell_w=404; cell_h=349; bar_h=20
picture() { shot "$1" $((grid_x + 40)) $((grid_y + bar_h + 40)) $((cell_w - 80)) $((cell_h - bar_h - 80)); }
cell_colourful() { picture "$work/cell.ppm" && python3 "$here/ppmcheck.py" colourful "$work/cell.ppm" >/dev/null; }
tree_x=134; tree_first_channel_y=165
# The left column once the PTZ panel is open (see the panel's layout): its button row, the pad
# (127x127, centred in the 210-pixel column) and the preset page behind "More Functions".
ptz_button_y=${PTZ_BUTTON_Y:-748}
pad_x=105; pad_y=${PAD_Y:-0}

# ptz_field <name>: one value of the simulator's report on channel 0 of the camera.
ptz_report() { sim_command ptz PTZ-Dome 0; }
ptz_field() { ptz_report | tr ' ' '\n' | awk -F= -v k="$1" '$1==k {print $2; exit}'; }
position() { echo "$(ptz_field pan)/$(ptz_field tilt)/$(ptz_field zoom)"; }
moving_is() { [ "$(ptz_field moving)" = "$1" ]; }
preset_position() { ptz_field presets | tr ';' '\n' | awk -F'[@/]' -v n="$1" '$1==n {print $2"/"$3"/"$4; exit}'; }

e2e_start_sim
step "start the client"
e2e_start_client
step "log in"
e2e_login
step "open the live page from its home tile"
shot "$work/tree0.ppm" 0 30 210 300
click 141 151
wait_for 30 "the live page" region_changed "$work/tree0.ppm" 0 30 210 300
wait_for 30 "the tree to settle" settled 0 30 210 300
shot "$work/tree1.ppm" 0 150 210 100
click 41 143
wait_for 30 "the channel rows" region_changed "$work/tree1.ppm" 0 150 210 100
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
E2E_SHOT_DONE=""
