#!/usr/bin/env bash
# A restart end to end: the real program under a virtual X display against the device simulator,
# driven only by mouse and keyboard events sent from outside (xdotool). Chooses the 3x3 split and
# opens nine channels of a sixteen-channel recorder into it by double clicks, closes the program
# through the title row and its question, starts it again on the same data folder and checks that
# the 3x3 split is back with nine moving pictures, none of them with a red record dot (nothing
# records). Then chooses 4x4, fills its seven new windows, closes and starts again: the 4x4 split
# with sixteen moving pictures. Every file the program wrote into the data folder is private (0600).
# Environment: LUMORA_DIST (run-time tree), E2E_SETUP (the administrator writer).
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
. "$here/e2e_lib.sh"
e2e_enter_display "${BASH_SOURCE[0]}"

addr="$(random_loopback)"
e2e_make_tree "  <Device id=\"NVR-Restart\" type=\"1\" sdk=\"0\" address=\"$addr\" port=\"$(free_port "$addr")\" mac=\"00-1A-2B-00-00-0A\"
          channels=\"16\" alarmIn=\"1\" alarmOut=\"1\">
    <User name=\"admin\" password=\"demo1234\"/>
    <Resolution current=\"true\">640*360</Resolution>
  </Device>"
# The tabs and the live windows come back at the next start.
e2e_set_config Basic Init 2
e2e_set_config Basic RecoverPreview true
# The windows' tool bars are looked at: the processor meter must not open itself over them on a
# busy machine (the operator's "No longer remind" choice).
e2e_set_config Basic ResourceHintOff true
org="$dist/Organization"
# The grid's cells are found through the program's widget dump, whatever the split.
export LUMORA_WIDGET_DUMP="$work/dumps"
mkdir -p "$LUMORA_WIDGET_DUMP"
touch "$work/start.mark"

# fill <first window> <last window>: double clicks the channels of those numbers in the tree; each
# opens in the active window, and the next window becomes active.
fill() {
  local n
  for ((n = $1; n <= $2; n++)); do
    double_click $tree_x $((tree_first_channel_y + n * tree_row))
    wait_for 90 "a coloured picture in cell $n" grid_cell_colourful "$n"
  done
}
# restored <windows>: after a start, the split of that many windows is back (the next cell is not
# on screen) with a moving picture in every window and no red record dot in any tool bar.
restored() {
  local n
  wait_for 60 "the grid of $1 windows" grid_cells "$1"
  ! ui rect "$dump" FatherTabWidget "quadrixCell$1" >/dev/null || fail "more than $1 windows shown"
  for ((n = 0; n < $1; n++)); do
    wait_for 90 "moving pictures in cell $n" grid_cell_moving "$n"
  done
  for ((n = 0; n < $1; n++)); do
    grid_shot "$work/bar$n.ppm" "$n" bar
    python3 "$here/ppmcheck.py" nored "$work/bar$n.ppm" >/dev/null || fail "cell $n shows the red record dot while nothing records"
  done
}

e2e_start_sim
step "first run: log in, choose 3x3 and open nine channels into it"
e2e_start_client
e2e_login
e2e_open_live_page
e2e_expand_device
grid_split 9
wait_for 30 "the 3x3 split" grid_cells 9
fill 0 8

step "close through the title row and its question"
e2e_close_client
echo "first run ended with status $app_status"
[ -f "$org/LastPage.xml" ] || fail "no LastPage.xml was written"
e2e_check_preview 9 40

step "second run: the 3x3 split with nine moving pictures"
e2e_start_client
e2e_login
restored 9

step "choose 4x4 and open seven more channels into its new windows"
e2e_expand_device
grid_split 16
wait_for 30 "the 4x4 split" grid_cells 16
read -r x y w h <<<"${cell_rect[9]}"
xdotool mousemove $((x + w / 2)) $((y + h / 2)) click 1
fill 9 15
e2e_close_client
echo "second run ended with status $app_status"
e2e_check_preview 16 50

step "third run: the 4x4 split with sixteen moving pictures"
e2e_start_client
e2e_login
restored 16

step "every file the program wrote into the data folder is 0600"
wrong="$(find "$org" -type f -newer "$work/start.mark" ! -perm 600 -printf '%m %p\n')"
[ -z "$wrong" ] || fail "files written with other modes:
$wrong"
find "$org" -type f -newer "$work/start.mark" -printf '%m %P\n' | sort
step "passed"
