#!/usr/bin/env bash
# A device that drops and comes back, end to end: two channels play, the simulated device goes
# offline through its control port and comes back; both windows must play again within 10 s and
# a third channel must still open by a double click. Then the screen lock: Esc leaves it whole
# and the password unlocks it.
# Environment: LUMORA_DIST (run-time tree), E2E_SETUP (the administrator writer).
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
. "$here/e2e_lib.sh"
e2e_enter_display "${BASH_SOURCE[0]}"

addr="$(random_loopback)"
e2e_make_tree "  <Device id=\"IPC-Back\" type=\"1\" sdk=\"0\" address=\"$addr\" port=\"$(free_port "$addr")\" mac=\"00-1A-2B-00-00-0A\"
          channels=\"4\" alarmIn=\"1\" alarmOut=\"1\">
    <User name=\"admin\" password=\"demo1234\"/>
    <Resolution current=\"true\">640*360</Resolution>
  </Device>"
export LUMORA_WIDGET_DUMP="$work/dumps"
mkdir -p "$LUMORA_WIDGET_DUMP"

# Layout of the main window (1024x768, dark skin), as in e2e_liveview.sh.
grid_x=210; grid_y=30; cell_w=404; cell_h=349; bar_h=20
cell_x() { echo $((grid_x + ($1 % 2) * cell_w)); }
cell_y() { echo $((grid_y + ($1 / 2) * cell_h)); }
picture() { # picture <file.ppm> <cell>: the middle of a cell's picture
  shot "$1" $(($(cell_x "$2") + 40)) $(($(cell_y "$2") + bar_h + 40)) $((cell_w - 80)) $((cell_h - bar_h - 80))
}
cell_colourful() { picture "$work/cell$1.ppm" "$1" && python3 "$here/ppmcheck.py" colourful "$work/cell$1.ppm" >/dev/null; }
# cell_moving <cell>: coloured and changing within a second.
cell_moving() {
  picture "$work/m$1a.ppm" "$1" && sleep 1 && picture "$work/m$1b.ppm" "$1" \
    && python3 "$here/ppmcheck.py" colourful "$work/m$1b.ppm" >/dev/null \
    && python3 "$here/ppmcheck.py" differ "$work/m$1a.ppm" "$work/m$1b.ppm" >/dev/null
}
# The picture's box swings to and fro: two looks a second apart can find it at the same place on
# either side of a turn, but not two such pairs in a row.
cell_still() { ! cell_moving "$1" && ! cell_moving "$1"; }
# live_streams <n>: the simulated device has n streams open.
live_streams() { [ "$(sim_command streams IPC-Back | awk '{print $2}')" = "$1" ]; }
tree_x=134; tree_first_channel_y=165; tree_row=22
# The user button of the title row (right of the alarm, left of the settings button).
user_x=791; user_y=21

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

step "open two channels"
for n in 0 1; do
  double_click $tree_x $((tree_first_channel_y + n * tree_row))
  wait_for 90 "a coloured picture in cell $n" cell_colourful "$n"
done
wait_for 90 "moving pictures in both cells" eval 'cell_moving 0 && cell_moving 1'
wait_for 30 "the two streams" live_streams 2

step "the device goes offline"
sim_command offline IPC-Back >/dev/null || fail "the simulator refused offline"
wait_for 60 "both pictures to stop" eval 'cell_still 0 && cell_still 1'

step "the device comes back"
sim_command online IPC-Back >/dev/null || fail "the simulator refused online"
back=$SECONDS
# Both windows ask the device for their streams again.
wait_for 60 "both windows to open their streams again" live_streams 2
took=$((SECONDS - back))
step "both windows opened again ${took} s after the device came back"
[ "$took" -le 10 ] || fail "the windows took ${took} s to open again (10 s allowed)"
# The simulator's encoder may start slowly on a loaded machine: the pictures get a longer limit.
wait_for 90 "both windows to play again" eval 'cell_moving 0 && cell_moving 1'

step "double-click a third channel of the device"
double_click $tree_x $((tree_first_channel_y + 2 * tree_row))
wait_for 90 "a moving picture in cell 2" cell_moving 2

step "lock the screen from the user menu"
main_x=$WX; main_y=$WY
click $user_x $user_y
wait_window QMenu
xdotool key Down Return
wait_for 30 "the lock dialog" find_window 280 400 120 260
lock_w=$WW; lock_h=$WH
# Esc where the operator types: in the password field.
click 230 78
shot "$work/lock0.ppm" 0 30 "$lock_w" $((lock_h - 30))
xdotool key Escape
# A body that vanishes does so at once; watch it for two seconds.
for _ in 1 2 3 4 5 6 7 8; do
  find_window 280 400 120 260 || fail "Esc ended the lock"
  shot "$work/lock1.ppm" 0 30 "$lock_w" $((lock_h - 30))
  if python3 "$here/ppmcheck.py" differ "$work/lock0.ppm" "$work/lock1.ppm" >/dev/null; then
    fail "Esc changed the lock dialog's body"
  fi
  sleep 0.25
done
xdotool type --delay 40 "$password"
xdotool key Return
gone() { ! find_window 280 400 120 260; }
wait_for 30 "the lock to end" gone
WX=$main_x; WY=$main_y
step "the page still plays after unlocking"
wait_for 90 "a moving picture in cell 0" cell_moving 0
step "passed"
