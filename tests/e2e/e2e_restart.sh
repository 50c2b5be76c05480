#!/usr/bin/env bash
# A restart end to end: the real program under a virtual X display against the device simulator,
# driven only by mouse and keyboard events sent from outside (xdotool). Chooses the 3x3 split and
# opens nine channels of a sixteen-channel recorder into it by double clicks, closes the program
# through the title row and its question, starts it again on the same data folder and checks that
# the 3x3 split is back with nine moving pictures, none of them with a red record dot (nothing
# records). Then chooses 4x4, fills its seven new windows, closes and starts again: the 4x4 split
# with sixteen moving pictures. Then starts a tour of one 2x2 task from the grid's tool bar (it takes
# windows 0-3, the other twelve play on), closes and starts again: the tour plays again over the
# first four windows, and stopped, it gives back the 4x4 split with sixteen moving pictures.
# Every file the program wrote into the data folder is private (0600).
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
# One tour plan: a single task of four windows, each on one channel of the recorder for the hour.
dev_id="$(e2e_device_id)"
{
  echo '<?xml version="1.0" encoding="UTF-8"?>'
  echo '<MonitorScheme>'
  echo '  <Plans idCreator="2">'
  echo '    <Plan idPlan="1" name="Corners">'
  echo '      <Task id="1" name="Corners" windows="4" time="3600">'
  for n in 1 2 3 4; do
    echo "        <Window wndNO=\"$n\"><Channel id=\"$dev_id\" no=\"$((n + 7))\" subStream=\"2\" timeSpan=\"3600\" presetPos=\"0\"/></Window>"
  done
  echo '      </Task>'
  echo '    </Plan>'
  echo '  </Plans>'
  echo '</MonitorScheme>'
} >"$dist/Organization/MonitorScheme.xml"
chmod 600 "$dist/Organization/MonitorScheme.xml"
# The tabs and the live windows come back at the next start.
e2e_set_config Basic Init 2
e2e_set_config Basic RecoverPreview true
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

tour_running() { dump probe && [ "$(widget tip QPushButton btnTourPlan)" = "$(tr_key "LiveView.stop tour")" ]; }
tour_stopped() { ! tour_running; }
step "start the tour of one 2x2 task: it takes windows 0-3, the other twelve play on"
click_widget FatherTabWidget cmbTourPlan
click_entry "Corners"
wait_gone QComboBoxPrivateContainer
click_widget FatherTabWidget btnTourPlan
wait_for 30 "the tour running" tour_running
wait_for 60 "the tour's 2x2 split" grid_cells 4
wait_for 90 "the tour's picture in cell 0" grid_cell_moving 0
step "close during the tour"
e2e_close_client
echo "third run ended with status $app_status"
# Every window the operator had: the four the tour took and the twelve still playing, in his
# 4x4 layout, and the tour as the tour.
e2e_check_preview 16 50
grep -q 'bProj="1"' "$org/preview.xml" && grep -q 'ProjName="1"' "$org/preview.xml" \
  || { cat "$org/preview.xml" >&2; fail "preview.xml does not hold the running tour"; }

step "fourth run: the tour plays again over the first four windows"
e2e_start_client
e2e_login
wait_for 60 "the tour running again" tour_running
wait_for 60 "the tour's 2x2 split" grid_cells 4
wait_for 90 "the tour's picture in cell 0" grid_cell_moving 0
step "stop the tour: the 4x4 split with sixteen moving pictures"
click_widget FatherTabWidget btnTourPlan
wait_for 30 "the tour stopped" tour_stopped
restored 16

step "every file the program wrote into the data folder is 0600"
wrong="$(find "$org" -type f -newer "$work/start.mark" ! -perm 600 -printf '%m %p\n')"
[ -z "$wrong" ] || fail "files written with other modes:
$wrong"
find "$org" -type f -newer "$work/start.mark" -printf '%m %P\n' | sort
step "passed"
